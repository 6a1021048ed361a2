#include "utils/safe_wakelock.h"

#include "platform/sleep_inhibitor.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"

#include <optional>

QCoro::Task<void> SafeWakelock::enable()
{
    logLine(QStringLiteral("Wakelock enable request ignored - functionality is disabled"));
    co_return;
}

QCoro::Task<void> SafeWakelock::disable()
{
    logLine(QStringLiteral("Wakelock disable request ignored - functionality is disabled"));
    co_return;
}

void SafeWakelock::setBackgroundContext(bool isBackground)
{
    _isBackgroundContext = isBackground;
    logLine(QStringLiteral("SafeWakelock: Background context set to %1")
                .arg(_isBackgroundContext ? QStringLiteral("true") : QStringLiteral("false")));
}

void SafeWakelock::hold(bool wanted, std::function<void()> onRefused)
{
    if (wanted)
        _onRefused = std::move(onRefused);
    if (wanted != _wanted) {
        _wanted = wanted;
        ++_wish;
    }
    // A running driver looks at what is wanted again after each call it waited for.
    if (_driving)
        return;
    _driving = true;
    startDetached(_drive(), QStringLiteral("Keeping the computer awake"));
}

QCoro::Task<void> SafeWakelock::_drive()
{
    while (_wanted != _held && !(_wanted && _refusedWish == _wish)) {
        const bool wanted = _wanted;
        const quint64 wish = _wish;
        std::optional<QString> failure;
        try {
            auto change = wanted ? SleepInhibitor::instance().inhibit(QStringLiteral("Mining jobs are running"))
                                 : SleepInhibitor::instance().release();
            co_await std::move(change);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // A release that failed leaves nothing of ours held either: the inhibitor has
        // forgotten it, and holding again starts afresh.
        _held = wanted && !failure;
        if (failure && wanted) {
            _refusedWish = wish;
            logLine(QStringLiteral("Could not keep the computer awake: %1").arg(*failure));
            if (_onRefused)
                _onRefused();
        } else if (failure) {
            logLine(QStringLiteral("Could not let the computer sleep again: %1").arg(*failure));
        }
    }
    _driving = false;
}
