#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// How long the user has left keyboard and mouse alone, as the desktop tells it.
//
// Linux asks the X server's screen saver extension on $DISPLAY, except on a Wayland session
// (WAYLAND_DISPLAY set): the X server there (XWayland) sees only the input of X windows, so
// it would call a user typing into any other window idle. The first idleMs() settles the
// mechanism: one that answers is kept and asked afresh at every call (one X round trip);
// where none answers, idleMs() answers none for ever after and mechanism() stays empty.
class IdleMonitor : public QObject {
    Q_OBJECT
public:
    // The mechanism this desktop answers through (see above); one whose every mechanism
    // fails answers none for ever after and says so in mechanism().
    static std::unique_ptr<IdleMonitor> forThisDesktop(QObject* parent = nullptr);
    ~IdleMonitor() override = default;

    // Milliseconds since the last keyboard or mouse input; none when this desktop does not tell.
    virtual QCoro::Task<std::optional<qint64>> idleMs() = 0;
    // A few words naming the mechanism ("the X11 screen saver extension", "GNOME's idle
    // monitor", ...); empty when none answers, and until the first idleMs() has answered.
    virtual QString mechanism() const = 0;

protected:
    explicit IdleMonitor(QObject* parent) : QObject(parent) {}
};
