#include "services/notification_service.h"

#include "platform/background_scheduler.h"
#include "services/callback_dispatcher.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"

#include <QUuid>

namespace {

constexpr qsizetype kTaskIdLength = 20;

// FNV-1a over the UTF-8 bytes, kept to 31 bits: the same job must get the same id in
// every run (qHash is seeded per process), and native ids are signed 32-bit numbers.
int notificationIdOf(const QString& jobId)
{
    quint32 hash = 2166136261u;
    for (const char byte : jobId.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return int(hash & 0x7fffffffu);
}

QString completionTitle(bool successful)
{
    return successful ? QStringLiteral("Solution Found!") : QStringLiteral("Mining Job Completed");
}

QString completionMessage(const QString& jobId, bool successful, const std::optional<QString>& nonce)
{
    if (!successful)
        return QStringLiteral("Job %1 completed without finding a solution").arg(jobId);
    QString message = QStringLiteral("Solution found for job %1").arg(jobId);
    if (nonce)
        message += QStringLiteral(" with nonce: %1").arg(*nonce);
    return message;
}

} // namespace

NotificationService& NotificationService::instance()
{
    static NotificationService service;
    return service;
}

QCoro::Task<void> NotificationService::init()
{
    // Start-up goes on whatever happens here.
    try {
        logLine(QStringLiteral("Notification service initialized"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error initializing notification service: %1").arg(errorText(e)));
    }
    co_return;
}

void NotificationService::showJobCompletionNotification(const QString& jobId, bool successful,
                                                        const std::optional<QString>& nonce)
{
    try {
        const QString title = completionTitle(successful);
        const QString message = completionMessage(jobId, successful, nonce);
        startDetached(_showDirectNotification(title, message, notificationIdOf(jobId)),
                      QStringLiteral("Showing a notification"));
        _scheduleCompletionTask(jobId, title, message);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error scheduling notification: %1").arg(errorText(e)));
    }
}

void NotificationService::_scheduleCompletionTask(const QString& jobId, const QString& title,
                                                  const QString& message)
{
    const QString taskId = QUuid::createUuid().toString(QUuid::WithoutBraces).left(kTaskIdLength);
    startDetached(BackgroundScheduler::instance().registerOneOffTask(
                      {.uniqueName = taskId, .taskName = kCompletionNotificationTask.toString(),
                       .inputData = {{"title", title}, {"message", message}},
                       .initialDelay = std::chrono::seconds(1),
                       .existingPolicy = BackgroundScheduler::ExistingTaskPolicy::Append}),
                  QStringLiteral("Registering background task %1").arg(taskId));
    logLine(QStringLiteral("Scheduled job completion notification for job %1 with task ID: %2")
                .arg(jobId, taskId));
}

QCoro::Task<void> NotificationService::_showDirectNotification(QString title, QString message,
                                                               int notificationId)
{
    try {
        const QString method = QStringLiteral("showNotification");
        const QVariantMap arguments{{"title", title}, {"message", message},
                                    {"notificationId", notificationId}};
        co_await _channel.invokeMethod(method, arguments);
        logLine(QStringLiteral("Direct notification sent: %1").arg(title));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error showing direct notification: %1").arg(errorText(e)));
    }
}
