#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <functional>

// The wake lock. enable() and disable(), which bracket background work, are only
// logged: whether the machine stays awake is the user's choice, made in the settings
// and applied through hold(), which keeps the computer from sleeping through the
// platform's SleepInhibitor.
class SafeWakelock {
public:
    static QCoro::Task<void> enable();
    static QCoro::Task<void> disable();
    static void setBackgroundContext(bool isBackground);

    // What the platform should have; requests are applied in order, by one driver, so at
    // most one inhibitor is held and a release never overtakes the hold before it. A hold
    // that fails is logged and not tried again until what is wanted changes; then
    // `onRefused`, given with the latest hold, is called.
    static void hold(bool wanted, std::function<void()> onRefused = {});
    // The platform has what was last asked, or has refused it: nothing is under way.
    static bool settled() { return !_driving; }

private:
    static QCoro::Task<void> _drive();

    static inline bool _isBackgroundContext = false;
    static inline bool _wanted = false;
    static inline bool _held = false;
    static inline bool _driving = false;
    // Which wish a failed hold answered, so the same wish is not tried again.
    static inline quint64 _wish = 0;
    static inline quint64 _refusedWish = 0;
    static inline std::function<void()> _onRefused;
};
