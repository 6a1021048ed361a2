/*
 * Holds one callback for the whole process in a function-local static and runs it directly inside
 * send(), on the caller's thread. Registering again replaces the earlier callback; until the first
 * registration, updates are dropped.
 */
#include "ui/job_update_hook.h"

#include "utils/log.h"

namespace {

JobUpdateHook::Callback& slot()
{
    static JobUpdateHook::Callback callback;
    return callback;
}

} // namespace

void JobUpdateHook::setCallback(Callback callback)
{
    slot() = std::move(callback);
    logLine(QStringLiteral("Registered job update callback"));
}

void JobUpdateHook::send(const QVariantMap& update)
{
    if (!slot()) {
        logLine(QStringLiteral("No job update callback registered"));
        return;
    }
    logLine(QStringLiteral("Sending job update to callback: %1").arg(update.value("jobId").toString()));
    slot()(update);
}
