#include "utils/safe_wakelock.h"

#include "utils/log.h"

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
