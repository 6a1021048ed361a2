// Windows: the execution state of the thread that asks, which is the user-interface
// thread for both calls, as the state belongs to the thread that set it.
#include "platform/sleep_inhibitor.h"

#include "utils/log.h"
#include "utils/miner_error.h"

#include <windows.h>

struct SleepInhibitor::Platform {
    bool holding = false;
};

SleepInhibitor& SleepInhibitor::_platformInstance()
{
    static SleepInhibitor desktop;
    return desktop;
}

SleepInhibitor::SleepInhibitor() : _platform(new Platform) {}

SleepInhibitor::~SleepInhibitor() = default;

QCoro::Task<void> SleepInhibitor::inhibit(QString)
{
    if (_platform->holding)
        co_return;
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
        throw MinerError(QStringLiteral("SetThreadExecutionState failed with error %1").arg(GetLastError()));
    _platform->holding = true;
    logLine(QStringLiteral("Keeping the computer awake through SetThreadExecutionState"));
}

QCoro::Task<void> SleepInhibitor::release()
{
    if (!_platform->holding)
        co_return;
    _platform->holding = false;
    if (SetThreadExecutionState(ES_CONTINUOUS) == 0)
        throw MinerError(QStringLiteral("SetThreadExecutionState failed with error %1").arg(GetLastError()));
    logLine(QStringLiteral("The computer may sleep again"));
}
