#include "platform/http_exchange.h"

#include <algorithm>

namespace {

// Read in pieces so that an answer past its bound is stopped within one piece of it.
constexpr qint64 kReadPiece = 64 * 1024;
// A plain HTTP peer answers a HEAD at once: the failure it was asked about is not held
// back long for one that does not.
constexpr std::chrono::milliseconds kProbeTime{3000};

QByteArray requestBytes(const HttpRequest& request)
{
    const QByteArray path = request.url.path(QUrl::FullyEncoded).toLatin1();
    QByteArray text = "POST " + (path.isEmpty() ? QByteArray("/") : path) + " HTTP/1.1\r\n"
                      + "Host: " + request.url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto& [name, value] : request.headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n";
    return text + request.body;
}

bool isSecure(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

} // namespace

HttpExchange::HttpExchange(HttpRequest request, QObject* parent)
    : QObject(parent), _request(std::move(request)), _parser(_request.maxBodyBytes)
{
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, [this] {
        fail(HttpFailure::Kind::TimedOut, QStringLiteral("No answer within %1 ms").arg(_request.timeout.count()));
    });
    connect(&_socket, isSecure(_request.url) ? &QSslSocket::encrypted : &QAbstractSocket::connected, this,
            &HttpExchange::sendRequest);
    connect(&_socket, &QIODevice::readyRead, this, &HttpExchange::readAvailable);
    connect(&_socket, &QAbstractSocket::disconnected, this, &HttpExchange::peerClosed);
    connect(&_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    // A peer that sent a certificate speaks TLS, whatever else went wrong.
    connect(&_socket, &QSslSocket::sslErrors, this, [this] { _peerSpokeTls = true; });
    // The socket takes no more from the system than one piece before it is read, so
    // the user-interface thread handles an answer in small steps between its other events.
    _socket.setReadBufferSize(kReadPiece);
}

void HttpExchange::start()
{
    _deadline.start(_request.timeout);
    const QString host = _request.url.host();
    if (isSecure(_request.url))
        _socket.connectToHostEncrypted(host, quint16(_request.url.port(443)));
    else
        _socket.connectToHost(host, quint16(_request.url.port(80)));
}

HttpResponse HttpExchange::takeResponse()
{
    if (_failure)
        throw *_failure;
    return {_parser.status(), _parser.headers(), _parser.body()};
}

void HttpExchange::sendRequest()
{
    _socket.write(requestBytes(_request));
}

void HttpExchange::readAvailable()
{
    while (!_finished && _socket.bytesAvailable() > 0)
        handle(_parser.feed(_socket.read(kReadPiece)));
}

// What is still buffered is read first: a body that runs until the close ends here.
void HttpExchange::peerClosed()
{
    readAvailable();
    if (_finished)
        return;
    if (_parser.finish() == HttpResponseParser::State::Complete)
        succeed();
    else
        fail(HttpFailure::Kind::ClosedEarly, QStringLiteral("The connection closed before the answer ended"));
}

void HttpExchange::socketFailed(QAbstractSocket::SocketError error)
{
    if (_finished)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        peerClosed();
        return;
    case QAbstractSocket::ConnectionRefusedError:
        fail(HttpFailure::Kind::Refused, _socket.errorString());
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HttpFailure::Kind::HostNotFound, _socket.errorString());
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(HttpFailure::Kind::Tls, _socket.errorString());
        return;
    default:
        fail(HttpFailure::Kind::Other, _socket.errorString());
    }
}

void HttpExchange::handle(HttpResponseParser::State state)
{
    switch (state) {
    case HttpResponseParser::State::Reading:
        return;
    case HttpResponseParser::State::Complete:
        succeed();
        return;
    case HttpResponseParser::State::TooLarge:
        fail(HttpFailure::Kind::TooLarge,
             QStringLiteral("The answer is larger than %1 bytes").arg(_request.maxBodyBytes));
        return;
    case HttpResponseParser::State::Malformed:
        fail(HttpFailure::Kind::Malformed, QStringLiteral("The answer is not valid HTTP: %1").arg(_parser.problem()));
        return;
    }
}

void HttpExchange::succeed()
{
    end();
}

void HttpExchange::fail(HttpFailure::Kind kind, const QString& detail)
{
    if (_finished)
        return;
    if (_probe) {
        if (kind != HttpFailure::Kind::TimedOut)
            return; // the closing socket's own news: the probe decides
        _failure.emplace(*_beforeProbe); // out of time meanwhile: the failure it was asked about
        end();
        return;
    }
    if (mayBePlainHttp(kind)) {
        probePlainHttp(kind, detail);
        return;
    }
    _failure.emplace(kind, detail);
    end();
}

bool HttpExchange::mayBePlainHttp(HttpFailure::Kind kind) const
{
    using Kind = HttpFailure::Kind;
    const bool early = kind == Kind::ClosedEarly || kind == Kind::Tls || kind == Kind::Other;
    return early && !_probed && !_peerSpokeTls && isSecure(_request.url) && !_socket.isEncrypted();
}

void HttpExchange::probePlainHttp(HttpFailure::Kind kind, const QString& detail)
{
    _probed = true;
    _beforeProbe.emplace(kind, detail);
    _probe = new PlainHttpProbe(_request.url.host(), quint16(_request.url.port(443)), this);
    _socket.abort();
    connect(_probe, &PlainHttpProbe::finished, this, [this](bool speaksHttp) {
        _probe->deleteLater();
        _probe = nullptr;
        if (speaksHttp)
            fail(HttpFailure::Kind::PlainHttp, QStringLiteral("The peer answered in plain HTTP"));
        else
            fail(_beforeProbe->kind(), _beforeProbe->detail());
    });
    _probe->start(std::min(kProbeTime, std::chrono::milliseconds(std::max(0, _deadline.remainingTime()))));
}

// Closing at once also stops a peer that is still sending.
void HttpExchange::end()
{
    _finished = true;
    _deadline.stop();
    _socket.abort();
    emit finished();
}
