#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class MiningService;

// Names of the background tasks the handler knows. Only the completion task is ever
// scheduled; the other two are recognised for schedulers that start them on their own.
inline constexpr QStringView kForegroundServiceTask = u"foregroundServiceTask";
inline constexpr QStringView kBackgroundMiningTask = u"backgroundMiningTask";
inline constexpr QStringView kCompletionNotificationTask = u"completionNotificationTask";

// How long a completion task waits before it saves the state of every job.
inline constexpr std::chrono::milliseconds kCompletionTaskDelay = std::chrono::seconds(600);

struct BackgroundTaskOptions {
    std::chrono::milliseconds completionDelay = kCompletionTaskDelay;
    // None: MiningService::instance(), reached only by a task that needs it.
    MiningService* coordinator = nullptr;
};

// The entry point a platform's background scheduler calls: hands it the task handler
// below. The desktop has no scheduler, so there it has no effect.
void callbackDispatcher();

// The task handler. Always answers true, also when the task failed: a failure is
// dropped without a trace, and the scheduler never retries the task.
QCoro::Task<bool> executeBackgroundTask(QString taskName, std::optional<QVariantMap> inputData,
                                        BackgroundTaskOptions options = {});
