#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Reads an HTTP/1.1 answer as its bytes arrive and keeps no more of its body than the
// bound: a body that is announced too long, or that comes in chunks or until the peer
// closes and runs past the bound, is refused at once rather than read whole.
class HttpResponseParser {
public:
    enum class State { Reading, Complete, TooLarge, Malformed };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The status line and headers of one answer may take this much.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    explicit HttpResponseParser(qsizetype maxBodyBytes);

    // Takes the next bytes of the answer. Bytes past a complete answer are ignored.
    State feed(QByteArrayView bytes);
    // The peer closed the connection: the end of a body that runs until then, and
    // otherwise of an answer cut short (Malformed).
    State finish();

    State state() const { return _state; }
    // Whether the status line and headers have arrived.
    bool hasHead() const { return _phase > Phase::Head; }
    int status() const { return _status; }
    const Headers& headers() const { return _headers; }
    // The first header of that name (case-insensitive), or null.
    QByteArray header(QByteArrayView name) const;
    const QByteArray& body() const { return _body; }
    // The first header of that name (case-insensitive) in `headers`, if there is one.
    static std::optional<QByteArray> find(const Headers& headers, QByteArrayView name);
    // What was wrong with a Malformed answer.
    const QString& problem() const { return _problem; }

private:
    enum class Phase { Head, ChunkSize, ChunkData, ChunkEnd, Trailers, FixedBody, UntilClose, Done };

    bool step();
    bool readHead();
    bool readChunkSize();
    bool readChunkEnd();
    bool readTrailers();
    bool readBody();
    bool parseHead(QByteArrayView head);
    bool chooseFraming();
    QByteArrayView nextLine(qsizetype maxLength);
    void takeBody(qsizetype length);
    void consume(qsizetype length);
    bool fail(State state, const QString& problem = {});

    qsizetype _maxBodyBytes;
    State _state = State::Reading;
    Phase _phase = Phase::Head;
    QByteArray _pending; // received, not yet consumed from _offset on
    qsizetype _offset = 0;
    qsizetype _scanned = 0; // bytes from _offset on already searched for the end of a line or head
    qsizetype _remaining = 0; // of the current chunk or fixed-length body
    qsizetype _trailerBytes = 0;
    bool _lineTooLong = false;
    int _status = 0;
    Headers _headers;
    QByteArray _body;
    QString _problem;
};
