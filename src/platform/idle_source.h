#pragma once

// Linux only: the mechanisms IdleMonitor chooses among.

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// One way of asking the desktop how long the user has been idle.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // Milliseconds since the last input; none when this mechanism cannot tell now.
    virtual QCoro::Task<std::optional<qint64>> ask() = 0;
    virtual QString name() const = 0;
};

// The screen saver extension of the X server named like $DISPLAY, on a connection of its
// own, opened at the first question.
std::unique_ptr<IdleSource> x11IdleSource(QByteArray display);
// org.gnome.Mutter.IdleMonitor's GetIdletime (milliseconds).
std::unique_ptr<IdleSource> mutterIdleSource(QDBusConnection bus);
// org.freedesktop.ScreenSaver's GetSessionIdleTime (milliseconds, as KDE's answers).
std::unique_ptr<IdleSource> screenSaverIdleSource(QDBusConnection bus);
