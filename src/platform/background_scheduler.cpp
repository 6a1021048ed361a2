#include "platform/background_scheduler.h"

namespace {
BackgroundScheduler* replacementScheduler = nullptr;
}

BackgroundScheduler& BackgroundScheduler::instance()
{
    if (replacementScheduler)
        return *replacementScheduler;
    static BackgroundScheduler desktop;
    return desktop;
}

void BackgroundScheduler::setInstance(BackgroundScheduler* replacement)
{
    replacementScheduler = replacement;
}

bool BackgroundScheduler::isAvailable() const
{
    return false;
}

void BackgroundScheduler::registerDispatcher(TaskHandler)
{
}

QCoro::Task<void> BackgroundScheduler::registerOneOffTask(OneOffTask)
{
    co_return;
}
