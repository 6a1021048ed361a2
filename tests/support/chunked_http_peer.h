#pragma once

#include "support/signal_wait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>

// A bare HTTP peer on loopback that answers every request 200 with a chunked body: the
// given body in chunks of the given size and then the last chunk, or, when endless,
// chunks of x's for ever. It serves from a thread of its own, so that it writes as fast
// as the client reads whatever the client's thread does, and counts the bytes it got to
// send (handed to the system) until the client closed the connection.
class ChunkedHttpPeer {
public:
    enum class End { LastChunk, Never };

    ChunkedHttpPeer(QByteArray body, qsizetype chunkBytes, End end)
        : _body(std::move(body)), _chunkBytes(chunkBytes), _end(end), _server(new QTcpServer)
    {
        _server->moveToThread(&_thread);
        QObject::connect(&_thread, &QThread::finished, _server, &QObject::deleteLater);
        QObject::connect(_server, &QTcpServer::newConnection, _server,
                         [this] { answer(_server->nextPendingConnection()); });
        _thread.start();
        QMetaObject::invokeMethod(_server, [this] {
            _server->listen(QHostAddress::LocalHost);
            _port = _server->serverPort();
        });
    }
    ~ChunkedHttpPeer()
    {
        _thread.quit();
        _thread.wait();
    }
    ChunkedHttpPeer(const ChunkedHttpPeer&) = delete;
    ChunkedHttpPeer& operator=(const ChunkedHttpPeer&) = delete;

    // 0 when it could not listen.
    quint16 port() const
    {
        waitUntil([this] { return _port != 0; }, 5000);
        return _port;
    }
    qint64 bytesSent() const { return _sent; }
    bool clientClosed() const { return _closed; }
    // The head and body of the last request, as far as they had come when it answered.
    QByteArray request() const
    {
        QMutexLocker lock(&_mutex);
        return _request;
    }

private:
    static QByteArray chunk(QByteArrayView data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data.toByteArray() + "\r\n";
    }

    // Runs in the peer's thread.
    void answer(QTcpSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            const bool answered = received->contains("\r\n\r\n");
            *received += socket->readAll();
            if (answered || !received->contains("\r\n\r\n"))
                return;
            {
                QMutexLocker lock(&_mutex);
                _request = *received;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
            for (qsizetype at = 0; at < _body.size(); at += _chunkBytes)
                socket->write(chunk(QByteArrayView(_body).sliced(at, std::min(_chunkBytes, _body.size() - at))));
            if (_end == End::LastChunk)
                socket->write("0\r\n\r\n"); // and the connection stays open: the end is the last chunk
            else
                keepSending(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 written) {
            _sent += written;
            if (_end == End::Never)
                keepSending(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { _closed = true; });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this] { _closed = true; });
    }

    void keepSending(QTcpSocket* socket)
    {
        static const QByteArray endless = chunk(QByteArray(16 * 1024, 'x'));
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 64 * 1024)
            socket->write(endless);
    }

    const QByteArray _body;
    const qsizetype _chunkBytes;
    const End _end;
    QThread _thread;
    QTcpServer* _server; // lives in _thread, deleted when it ends
    std::atomic<quint16> _port{0};
    std::atomic<qint64> _sent{0};
    std::atomic<bool> _closed{false};
    mutable QMutex _mutex;
    QByteArray _request;
};
