#include "platform/plain_http_probe.h"

namespace {
const QByteArray kStatusLineStart = "HTTP/";
}

PlainHttpProbe::PlainHttpProbe(QString host, quint16 port, QObject* parent)
    : QObject(parent), _host(std::move(host)), _port(port)
{
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, [this] { finish(false); });
    connect(&_socket, &QAbstractSocket::connected, this, [this] {
        _socket.write("HEAD / HTTP/1.1\r\nHost: " + _host.toUtf8() + ':' + QByteArray::number(_port)
                      + "\r\nConnection: close\r\n\r\n");
    });
    connect(&_socket, &QIODevice::readyRead, this, &PlainHttpProbe::readAvailable);
    connect(&_socket, &QAbstractSocket::disconnected, this, [this] { finish(false); });
    connect(&_socket, &QAbstractSocket::errorOccurred, this, [this] { finish(false); });
}

void PlainHttpProbe::start(std::chrono::milliseconds timeout)
{
    _deadline.start(timeout);
    _socket.connectToHost(_host, _port);
}

// The status line's first bytes decide; nothing more of the answer is read.
void PlainHttpProbe::readAvailable()
{
    _head += _socket.read(kStatusLineStart.size() - _head.size());
    if (_head.size() == kStatusLineStart.size())
        finish(_head == kStatusLineStart);
}

void PlainHttpProbe::finish(bool speaksHttp)
{
    if (_finished)
        return;
    _finished = true;
    _deadline.stop();
    _socket.abort();
    emit finished(speaksHttp);
}
