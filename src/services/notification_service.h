#pragma once

#include "platform/notification_channel.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Tells the user that a mining job has ended: a notification through the native channel
// and a one-off background task, both started without waiting. Never fails towards its
// caller; failures end in the diagnostic log.
class NotificationService {
public:
    static NotificationService& instance();

    QCoro::Task<void> init();
    // `nonce` is the found nonce as text, none when it is not known.
    void showJobCompletionNotification(const QString& jobId, bool successful,
                                       const std::optional<QString>& nonce);

private:
    QCoro::Task<void> _showDirectNotification(QString title, QString message, int notificationId);
    void _scheduleCompletionTask(const QString& jobId, const QString& title, const QString& message);

    NotificationChannel _channel;
};
