/*
 * Starting and stopping mirror each other around one flag: a call that finds the flag already as
 * wanted returns false, otherwise it logs, flips the flag and switches the wake lock.
 */
#include "services/background_service.h"

#include "utils/log.h"
#include "utils/safe_wakelock.h"

BackgroundMiningService& BackgroundMiningService::instance()
{
    static BackgroundMiningService service;
    return service;
}

QCoro::Task<void> BackgroundMiningService::init()
{
    logLine(QStringLiteral("Background task scheduling is not supported on this platform - "
                           "skipping background service initialization"));
    co_return;
}

QCoro::Task<bool> BackgroundMiningService::startService()
{
    if (_isRunning)
        co_return false;
    logLine(QStringLiteral("Background task scheduling is not supported on this platform - "
                           "skipping background task registration"));
    // Set before the await below, so a second start that arrives while the wake lock is being
    // taken already gets false.
    _isRunning = true;
    // executeBackgroundTask sets this context to true, so it goes back to false before the lock is
    // used here.
    SafeWakelock::setBackgroundContext(false);
    co_await SafeWakelock::enable();
    co_return true;
}

QCoro::Task<bool> BackgroundMiningService::stopService()
{
    if (!_isRunning)
        co_return false;
    logLine(QStringLiteral("Background task scheduling is not supported on this platform - "
                           "skipping background task cancellation"));
    _isRunning = false;
    SafeWakelock::setBackgroundContext(false);
    co_await SafeWakelock::disable();
    co_return true;
}

QCoro::Task<bool> BackgroundMiningService::isServiceRunning()
{
    co_return _isRunning;
}
