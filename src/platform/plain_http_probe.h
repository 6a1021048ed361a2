#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

// Whether a peer that failed a TLS handshake speaks plain HTTP: one bodiless HEAD on a
// connection of its own, without the request's headers (no credentials go out in the
// clear), and a look at the first bytes of the answer.
class PlainHttpProbe : public QObject {
    Q_OBJECT
public:
    PlainHttpProbe(QString host, quint16 port, QObject* parent = nullptr);

    void start(std::chrono::milliseconds timeout);

signals:
    // Once: true when the peer answered with an HTTP status line.
    void finished(bool speaksHttp);

private:
    void readAvailable();
    void finish(bool speaksHttp);

    QString _host;
    quint16 _port;
    QTcpSocket _socket;
    QTimer _deadline;
    QByteArray _head;
    bool _finished = false;
};
