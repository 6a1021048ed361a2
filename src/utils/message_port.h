#pragma once

#include <QObject>
#include <QVariantMap>

// Where messages from another thread arrive. It lives in the receiving thread; each
// message is a copy delivered through a queued connection, so nothing is shared, and a
// message sent after the port is gone is dropped rather than delivered to freed memory.
class ReceivePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void deliver(const QVariantMap& message) { emit received(message); }

signals:
    void received(const QVariantMap& message);
};

// The sending end towards another thread. It lives in the sender's thread; `posted` is
// connected (queued) to the receiver, so sending never touches the receiver's memory.
class SendPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void send(const QVariantMap& message) { emit posted(message); }

signals:
    void posted(const QVariantMap& message);
};
