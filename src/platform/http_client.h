#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

struct HttpRequest {
    QUrl url; // http or https, with host, port and path
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30'000}; // for the whole exchange
    qsizetype maxBodyBytes = 0;
};

struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), or null.
    QByteArray header(QByteArrayView name) const;
};

// Why an exchange failed; the caller says it in words about its peer.
class HttpFailure : public std::runtime_error {
public:
    // PlainHttp: a secure exchange whose peer speaks plain HTTP.
    enum class Kind { Refused, HostNotFound, ClosedEarly, Tls, PlainHttp, TimedOut, TooLarge, Malformed, Other };

    HttpFailure(Kind kind, const QString& detail);
    Kind kind() const { return _kind; }
    QString detail() const { return QString::fromUtf8(what()); }

private:
    Kind _kind;
};

// HTTP/1.1 POSTs, one connection each ("Connection: close"), read as the answer arrives
// so that a body past its bound is cut off at once however it comes (Qt's network
// access manager reads on in its own thread and queues everything to the caller's,
// measured here to well past a gigabyte for an endless chunked answer). Certificates
// are verified against the system's trust store (plus whatever the default TLS
// configuration adds); redirects are not followed. User-interface thread only; nothing
// waits.
class HttpClient {
public:
    // Completes with the answer, whatever its status; fails with HttpFailure.
    static QCoro::Task<HttpResponse> post(HttpRequest request);
};
