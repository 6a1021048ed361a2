#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Serves an object's slots as a named service on the test's private session bus, from a
// connection of its own as another process would; leaves the bus as it was when it goes,
// so a later caller finds no such service.
class FakeBusService {
public:
    FakeBusService(const QString& service, const QString& path, QObject* object);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // The bus took both the object and the name.
    bool registered() const { return _registered; }

private:
    const QString _service;
    const QString _path;
    QDBusConnection _bus;
    bool _registered = false;
};
