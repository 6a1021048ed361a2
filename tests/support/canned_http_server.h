#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A bare HTTP peer on loopback that gives every request the same canned answer, for
// answers no real node would give.
class CannedHttpServer {
public:
    CannedHttpServer(int status, QByteArray body, QByteArray contentType = "text/html")
        : _status(status), _body(std::move(body)), _contentType(std::move(contentType))
    {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] { answerNext(); });
        _server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return _server.serverPort(); }
    // Answers whatever bytes come first, as a plain HTTP server does to a TLS handshake.
    void answerAnyBytes() { _anyBytes = true; }

private:
    void answerNext()
    {
        QTcpSocket* socket = _server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            _request += socket->readAll();
            const qsizetype headerEnd = _request.indexOf("\r\n\r\n");
            if (headerEnd < 0 && !_anyBytes)
                return;
            socket->write("HTTP/1.1 " + QByteArray::number(_status) + " Canned\r\n"
                          "Content-Type: " + _contentType + "\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(_body.size()) + "\r\n\r\n" + _body);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer _server;
    int _status;
    QByteArray _body;
    QByteArray _contentType;
    QByteArray _request;
    bool _anyBytes = false;
};
