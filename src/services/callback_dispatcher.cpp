#include "services/callback_dispatcher.h"

#include "platform/background_scheduler.h"
#include "services/mining_service.h"
#include "utils/miner_error.h"
#include "utils/safe_wakelock.h"

#include <qcoro/qcorotimer.h>

namespace {

MiningService& coordinatorOf(const BackgroundTaskOptions& options)
{
    return options.coordinator ? *options.coordinator : MiningService::instance();
}

// Jobs are started one after another: each start takes the coordinator's lock anyway,
// and the order of the stored list is kept.
QCoro::Task<void> restartActiveJobs(MiningService& coordinator)
{
    const QList<MiningJob> jobs = co_await coordinator.getActiveJobs();
    for (const MiningJob& job : jobs) {
        if (job.completed)
            continue;
        const double speed = co_await coordinator.getJobSpeedMultiplier(job.id);
        MiningService::StartRequest request = MiningService::StartRequest::continuing(job);
        request.speedMultiplier = speed;
        co_await coordinator.startMining(std::move(request));
    }
}

// The notification itself was shown when the task was scheduled; by the time the task
// runs, the useful work left is to save the jobs' state.
QCoro::Task<void> finishCompletion(QVariantMap inputData, BackgroundTaskOptions options)
{
    const auto isText = [&](const char* key) { return inputData.value(key).typeId() == QMetaType::QString; };
    if (!isText("title") || !isText("message"))
        throw MinerError(QStringLiteral("A completion task needs a title and a message"));
    co_await QCoro::sleepFor(options.completionDelay);
    co_await coordinatorOf(options).saveJobState();
}

// The foreground service task, like any unknown one, needs nothing beyond the wake
// lock that the handler holds around it.
QCoro::Task<void> runTask(QString taskName, std::optional<QVariantMap> inputData,
                          BackgroundTaskOptions options)
{
    if (taskName == kBackgroundMiningTask)
        co_await restartActiveJobs(coordinatorOf(options));
    else if (taskName == kCompletionNotificationTask && inputData)
        co_await finishCompletion(*std::move(inputData), options);
}

} // namespace

void callbackDispatcher()
{
    BackgroundScheduler::instance().registerDispatcher(
        [](QString taskName, std::optional<QVariantMap> inputData) {
            return executeBackgroundTask(std::move(taskName), std::move(inputData));
        });
}

QCoro::Task<bool> executeBackgroundTask(QString taskName, std::optional<QVariantMap> inputData,
                                        BackgroundTaskOptions options)
{
    SafeWakelock::setBackgroundContext(true);
    co_await SafeWakelock::enable();
    try {
        co_await runTask(std::move(taskName), std::move(inputData), options);
    } catch (...) {
        // Dropped on purpose: a task reported as failed would be retried by the scheduler.
    }
    co_await SafeWakelock::disable();
    co_return true;
}
