#pragma once

#include "platform/http_client.h"
#include "platform/http_response_parser.h"
#include "platform/plain_http_probe.h"

#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <optional>

// One request and its answer on a connection of their own: the socket is read as bytes
// arrive and closed as soon as the answer is whole, refused or late.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    explicit HttpExchange(HttpRequest request, QObject* parent = nullptr);

    void start();
    bool isFinished() const { return _finished; }
    // The answer, or the HttpFailure that ended the exchange; once finished.
    HttpResponse takeResponse();

signals:
    void finished();

private:
    void sendRequest();
    void readAvailable();
    void peerClosed();
    void socketFailed(QAbstractSocket::SocketError error);
    void handle(HttpResponseParser::State state);
    void succeed();
    void fail(HttpFailure::Kind kind, const QString& detail);
    // A secure exchange that failed before its handshake ended may have met a plain HTTP
    // peer: the probe tells, and the failure waits for it.
    bool mayBePlainHttp(HttpFailure::Kind kind) const;
    void probePlainHttp(HttpFailure::Kind kind, const QString& detail);
    void end();

    HttpRequest _request;
    QSslSocket _socket;
    QTimer _deadline;
    HttpResponseParser _parser;
    std::optional<HttpFailure> _failure;
    PlainHttpProbe* _probe = nullptr; // while it runs
    std::optional<HttpFailure> _beforeProbe; // what it was asked about
    bool _probed = false;
    bool _peerSpokeTls = false;
    bool _finished = false;
};
