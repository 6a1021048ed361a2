#include "services/keep_awake.h"

#include "utils/safe_wakelock.h"

KeepAwake::~KeepAwake()
{
    // The wake lock outlives its owner: a hold must not outlive the reason for it.
    _enabled = false;
    _apply();
}

void KeepAwake::setEnabled(bool enabled)
{
    _enabled = enabled;
    _apply();
}

void KeepAwake::setMining(bool mining)
{
    _mining = mining;
    _apply();
}

void KeepAwake::_apply()
{
    const bool wanted = _enabled && _mining;
    if (wanted == _holding)
        return;
    _holding = wanted;
    SafeWakelock::hold(wanted, _onRefused);
}
