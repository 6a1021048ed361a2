/*
 * Carries requests from Qt's HTTP server to the request processor and writes the replies back. The
 * route is registered on construction, but nothing arrives until listen() has set up TLS, if
 * wanted, and bound the port. A reply is worked out as soon as its request comes in; only the
 * writing waits for the delay, on a timer, so the event loop stays free for other requests.
 */
#include "devnode_server.h"

#include "devnode_options.h"
#include "self_signed_certificate.h"
#include "utils/miner_error.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Whether the client asked for its connection to be closed after this answer.
bool asksToClose(const QHttpServerRequest& request)
{
    // The header may list several options: "keep-alive, Close" is split at the comma, trimmed and
    // lower-cased, and so counts as a request to close. A missing header gives no match.
    const QList<QByteArray> options = request.value("Connection").split(',');
    return std::any_of(options.begin(), options.end(),
                       [](const QByteArray& option) { return option.trimmed().toLower() == "close"; });
}

// Writes the answer piece by piece, in the order HTTP needs: status line, headers, body.
void send(QHttpServerResponder& responder, const RpcReply& reply, bool close)
{
    const QByteArray body = reply.bodyBytes();
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", "application/json");
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    if (close)
        responder.writeHeader("Connection", "close");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeBody(body);
    // Qt HTTP Server keeps every connection open whatever the client asked; this closes
    // it once the answer has gone out.
    if (close)
        responder.socket()->disconnectFromHost();
}

} // namespace

DevnodeServer::DevnodeServer(const DevnodeOptions& options, RequestProcessor& processor,
                             QObject* parent)
    : QObject(parent),
      _processor(processor),
      _tlsCertificatePath(options.tlsCertificatePath),
      _delayMs(options.delayMs)
{
    _http.route("/", QHttpServerRequest::Method::Post,
                [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                    answer(request, std::move(responder));
                });
}

quint16 DevnodeServer::listen(quint16 port)
{
    // TLS has to be ready before the port opens. It also means that the certificate file is
    // written by the time the caller learns the port.
    if (!_tlsCertificatePath.isEmpty())
        setUpTls();
    // With port 0 the system picks a free one, so the bound port is returned rather than the one
    // asked for. A result of 0 means failure.
    const quint16 bound = _http.listen(QHostAddress::LocalHost, port);
    if (bound == 0)
        throw MinerError(QStringLiteral("Cannot listen on 127.0.0.1:%1").arg(port));
    return bound;
}

void DevnodeServer::setUpTls()
{
    if (!QSslSocket::supportsSsl())
        throw MinerError(QStringLiteral("TLS is not available: %1")
                             .arg(QSslSocket::sslLibraryVersionString()));
    const SelfSignedCertificate certificate = SelfSignedCertificate::generate();
    certificate.writeCertificatePem(_tlsCertificatePath);
    _http.sslSetup(certificate.serverConfiguration());
}

void DevnodeServer::answer(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    // The request is read only here, during the handler; the delayed path keeps copies of the
    // reply and the close flag instead.
    const RpcReply reply = _processor.process(request.value("Authorization"), request.body());
    const bool close = asksToClose(request);
    if (_delayMs == 0) {
        send(responder, reply, close);
        return;
    }
    // Qt 6.4 lets the responder outlive the handler; the socket may not, since the
    // client can hang up while we wait, so it is checked before writing.
    auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = pending->socket();
    // With this as the context object, the timer's function is not called once the server has been
    // destroyed.
    QTimer::singleShot(_delayMs, Qt::PreciseTimer, this, [pending, socket, reply, close] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            send(*pending, reply, close);
    });
}
