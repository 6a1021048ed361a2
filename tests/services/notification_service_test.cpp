#include "support/recording_scheduler.h"

#include "platform/notification_channel.h"
#include "services/notification_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/signal_wait.h"
#include "utils/miner_error.h"

#include <QRegularExpression>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NativeCall {
    QString method;
    QVariantMap arguments;
};

// The desktop's native side while it exists: answers a turn of the event loop later, as
// a tray would, and records each call or fails it with `failure`.
class NativeSide {
public:
    explicit NativeSide(std::optional<QString> failure = std::nullopt)
    {
        NotificationChannel::setNativeHandler(
            [this, failure](QString method, QVariantMap arguments) -> QCoro::Task<void> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (failure)
                    throw MinerError(*failure);
                calls.append({method, arguments});
            });
    }
    ~NativeSide() { NotificationChannel::setNativeHandler({}); }
    NativeSide(const NativeSide&) = delete;
    NativeSide& operator=(const NativeSide&) = delete;

    QList<NativeCall> calls;
};

const QRegularExpression kScheduledLine(
    QStringLiteral("^Scheduled job completion notification for job (.+) with task ID: (.*)$"));

class CompletionNotification : public ::testing::Test {
protected:
    // Notifies and waits until the native side has answered this call.
    void notify(const QString& jobId, bool successful, const std::optional<QString>& nonce)
    {
        const qsizetype answered = answers();
        NotificationService::instance().showJobCompletionNotification(jobId, successful, nonce);
        ASSERT_TRUE(waitUntil([&] { return answers() > answered; }));
    }

    qsizetype answers() const
    {
        return log.lines().filter(QRegularExpression("^(Direct notification sent|Error showing direct notification): ")).size();
    }

    QStringList scheduledTaskIds() const
    {
        QStringList ids;
        for (const QString& line : log.lines()) {
            if (const auto match = kScheduledLine.match(line); match.hasMatch())
                ids.append(match.captured(2));
        }
        return ids;
    }

    LogCapture log;
    RecordingScheduler scheduler;
};

TEST_F(CompletionNotification, TitleAndBodyFollowTheOutcome)
{
    struct Case {
        bool successful;
        std::optional<QString> nonce;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {true, "48213", "Solution Found!", "Solution found for job job-7 with nonce: 48213"},
        {true, std::nullopt, "Solution Found!", "Solution found for job job-7"},
        {false, "48213", "Mining Job Completed", "Job job-7 completed without finding a solution"},
        {false, std::nullopt, "Mining Job Completed", "Job job-7 completed without finding a solution"},
    };
    NativeSide native;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        notify("job-7", c.successful, c.nonce);
        ASSERT_FALSE(native.calls.isEmpty());
        const NativeCall call = native.calls.takeLast();
        EXPECT_EQ(call.method, "showNotification");
        EXPECT_EQ(call.arguments.keys(), QStringList({"message", "notificationId", "title"}));
        EXPECT_EQ(call.arguments.value("title"), c.title);
        EXPECT_EQ(call.arguments.value("message"), c.message);
        EXPECT_TRUE(log.contains("Direct notification sent: " + c.title));
        ASSERT_FALSE(scheduler.tasks.isEmpty());
        EXPECT_EQ(scheduler.tasks.last().inputData, QVariantMap({{"title", c.title}, {"message", c.message}}));
    }
}

TEST_F(CompletionNotification, NotificationIdIsAStableHashOfTheJobId)
{
    NativeSide native;
    for (const QString jobId : {"1718000000000", "1718000000000", "1718000000001"})
        notify(jobId, true, std::nullopt);
    ASSERT_EQ(native.calls.size(), 3);
    const QVariant first = native.calls[0].arguments.value("notificationId");
    EXPECT_EQ(first.typeId(), QMetaType::Int);
    EXPECT_EQ(native.calls[1].arguments.value("notificationId"), first);
    EXPECT_NE(native.calls[2].arguments.value("notificationId"), first);
    // Pinned, so that an id seeded per process (it would differ after a restart) shows.
    EXPECT_EQ(first.toInt(), 1246211656);
}

TEST_F(CompletionNotification, EachCompletionSchedulesATaskOfItsOwn)
{
    NativeSide native;
    for (int i = 0; i < 2; ++i) {
        NotificationService::instance().showJobCompletionNotification("job-7", false, std::nullopt);
        EXPECT_TRUE(native.calls.isEmpty()) << "the call waited for the native side";
        EXPECT_EQ(scheduledTaskIds().size(), i + 1) << "the task is not scheduled by the call itself";
        ASSERT_TRUE(waitUntil([&] { return native.calls.size() == 1; }));
        native.calls.clear();
    }

    const QStringList ids = scheduledTaskIds();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    ASSERT_EQ(scheduler.tasks.size(), 2);
    const QRegularExpression uuidV4Prefix("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab]$");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        EXPECT_TRUE(uuidV4Prefix.match(ids[i]).hasMatch());
        const BackgroundScheduler::OneOffTask& task = scheduler.tasks[i];
        EXPECT_EQ(task.uniqueName, ids[i]);
        EXPECT_EQ(task.taskName, "completionNotificationTask");
        EXPECT_EQ(task.initialDelay, std::chrono::seconds(1));
        EXPECT_EQ(task.existingPolicy, BackgroundScheduler::ExistingTaskPolicy::Append);
    }
}

TEST_F(CompletionNotification, NativeSideFailureIsLoggedAndSchedulingGoesOn)
{
    struct Case {
        const char* name;
        std::optional<QString> failure; // none: no native side installed at all
        QString line;
    };
    const Case cases[] = {
        {"no native side", std::nullopt,
         "Error showing direct notification: Exception: No native handler for "
         "net.quorix.miner/notifications on this desktop"},
        {"native side fails", "the tray is gone",
         "Error showing direct notification: Exception: the tray is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NativeSide> native;
        if (c.failure)
            native.emplace(c.failure);
        const qsizetype scheduled = scheduledTaskIds().size();
        notify("job-9", true, "5");
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(scheduledTaskIds().size(), scheduled + 1);
    }
    EXPECT_TRUE(log.lines().filter("Direct notification sent").isEmpty());
    EXPECT_TRUE(log.lines().filter("Error scheduling notification").isEmpty());
}

TEST(NotificationServiceInit, ReportsItself)
{
    LogCapture log;
    awaitTask(NotificationService::instance().init());
    EXPECT_EQ(log.lines(), QStringList{"Notification service initialized"});
}

} // namespace
