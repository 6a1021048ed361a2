#pragma once

#include "support/fake_bus_service.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <optional>

// A desktop's idle service on the test's private session bus: answers the idle time a test
// sets, or hangs (never answers), or refuses with an error as KDE's does on Wayland.
class FakeIdleService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    enum class Behaviour { Answer, Hang, Refuse };

    bool registered() const { return _served && _served->registered(); }

    Behaviour behaviour = Behaviour::Answer;
    qint64 idleMs = 0;
    int calls = 0; // questions received, answered or not

protected:
    FakeIdleService() = default;
    // Called by the subclass once it is whole, so the bus sees its interface.
    void serve(const QString& service, const QString& path) { _served.emplace(service, path, this); }
    // What the slot returns; behaves as set.
    qint64 answer();

private:
    std::optional<FakeBusService> _served;
};

// GNOME's idle monitor, as gnome-shell serves it.
class FakeMutterIdleMonitor : public FakeIdleService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    FakeMutterIdleMonitor();
public slots:
    quint64 GetIdletime() { return quint64(answer()); }
};

// The freedesktop screen saver service, as KDE's screen locker serves it.
class FakeScreenSaver : public FakeIdleService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    FakeScreenSaver();
public slots:
    uint GetSessionIdleTime() { return uint(answer()); }
};
