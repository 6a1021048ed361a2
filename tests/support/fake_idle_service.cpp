#include "support/fake_idle_service.h"

#include <QDBusError>

qint64 FakeIdleService::answer()
{
    ++calls;
    if (behaviour == Behaviour::Hang)
        setDelayedReply(true); // and never sent
    else if (behaviour == Behaviour::Refuse)
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("GetSessionIdleTime is not supported on this platform"));
    return idleMs;
}

FakeMutterIdleMonitor::FakeMutterIdleMonitor()
{
    serve(QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
}

FakeScreenSaver::FakeScreenSaver()
{
    serve(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"));
}
