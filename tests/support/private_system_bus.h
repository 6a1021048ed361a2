#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A dbus-daemon of the system bus's kind, listening on a socket in a temporary folder:
// stand-ins of system services live there, where the machine's own system bus never
// sees them. The daemon is stopped, and every connection made here closed, when this goes.
class PrivateSystemBus {
public:
    // Starts the daemon and waits (bounded) until it prints its address.
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool running() const { return !_address.isEmpty() && _daemon.state() == QProcess::Running; }
    // As DBUS_SYSTEM_BUS_ADDRESS names it, e.g. "unix:path=/tmp/.../system_bus_socket,guid=...".
    QString address() const { return _address; }
    // A connection of its own under `name`, as another process would make.
    QDBusConnection connect(const QString& name);
    // Whether some peer owns `service` now, asked from a connection of the test's own.
    bool hasOwner(const QString& service);
    // The daemon's state and output, for assertion messages.
    QString diagnostics() const;

private:
    QTemporaryDir _folder;
    QProcess _daemon;
    QByteArray _output;
    QString _address;
    QStringList _connections;
};
