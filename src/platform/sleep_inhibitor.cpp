#include "platform/sleep_inhibitor.h"

namespace {
SleepInhibitor* replacementInhibitor = nullptr;
}

SleepInhibitor& SleepInhibitor::instance()
{
    return replacementInhibitor ? *replacementInhibitor : _platformInstance();
}

void SleepInhibitor::setInstance(SleepInhibitor* replacement)
{
    replacementInhibitor = replacement;
}
