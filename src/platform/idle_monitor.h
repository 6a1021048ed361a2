#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// How long the user has left keyboard and mouse alone, as the desktop tells it.
//
// Linux knows three mechanisms, tried in this order: the X server's screen saver extension
// on $DISPLAY, GNOME's idle monitor and the freedesktop screen saver service (KDE's) on the
// session bus. On a Wayland session (WAYLAND_DISPLAY set) only the two on the bus are asked:
// the X server there (XWayland) sees only the input of X windows, so it would call a user
// typing into any other window idle. The first idleMs() settles the mechanism: the first
// that answers is kept and asked afresh at every call (one X round trip or one bus call);
// where none answers, idleMs() answers none for ever after and mechanism() stays empty.
// Every bus call gives up after kBusCallTimeoutMs, so a hanging service is passed over and
// never holds the caller. Windows asks GetLastInputInfo.
class IdleMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kBusCallTimeoutMs = 300;

    // The mechanism this desktop answers through, tried in order (see above); one whose
    // every mechanism fails answers none for ever after and says so in mechanism().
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
