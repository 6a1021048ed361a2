// From the history back to mining, against the local node: continuing a job and
// sending a found ticket again, as a user does it in the window.
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "screens/history_screen.h"
#include "services/mining_service.h"
#include "support/test_app_context.h"
#include "support/stored_jobs.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "utils/hash_utils.h"
#include "utils/worker_isolate.h"
#include "widgets/mining_card.h"
#include "widgets/mining_job_details.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QDateTime>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"); // the devnode's
const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");
const QString kContent = "0x" + QString(62, u'0') + "cd";

MiningJob storedJob(const QString& id, qint64 difficulty)
{
    return MiningJob{.id = id, .content = kContent, .leader = kLeader, .owner = kOwner, .height = 1000,
                     .rewardType = "1", .difficulty = difficulty, .startNonce = 0, .endNonce = 100'000'000,
                     .startTime = LocalDateTime::now()};
}

class HistoryFlow : public ::testing::Test {
protected:
    void open(const QList<MiningJob>& jobs)
    {
        awaitTask(storeJobs({}));
        PreferencesStore::instance().remove("interrupted_jobs");
        awaitTask(storeJobs(jobs));
        ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
        pointNodeSettingsAt(node.port());
        window = std::make_unique<MinerApp>(testAppContext());
        window->resize(1000, 800);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
        MiningService::instance().updateCpuCores(1);
        openHistory();
    }

    void openHistory()
    {
        window->home()->findChild<QAction*>("historyAction")->trigger();
        ASSERT_TRUE(waitUntil([&] {
            history = window->findChild<HistoryScreen*>();
            return history && !history->isLoading();
        }));
    }

    MiningJobDetails* card(const QString& id)
    {
        for (MiningJobDetails* c : history->findChildren<MiningJobDetails*>()) {
            if (c->job().id == id)
                return c;
        }
        return nullptr;
    }

    QString snackbarText() const { return Snackbar::of(window.get())->text(); }

    // The job started past the history (auto-start, the home screen), unseen by its card.
    static void startElsewhere(const QString& id)
    {
        MiningService::StartRequest run{.jobId = id, .content = kContent, .leader = kLeader, .owner = kOwner,
                                        .height = 1000, .rewardType = "1", .difficulty = 65, .startNonce = 0,
                                        .endNonce = 100'000'000};
        awaitTask(MiningService::instance().startMining(std::move(run)));
    }

    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([&] {
            return log.lines().filter("Solution found by worker").size() == log.lines().filter("Solution handled for job").size();
        }, 20000));
        window.reset();
        MiningService::instance().dispose();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }

    DevnodeProcess node{{"--difficulty", "3"}};
    LogCapture log;
    std::unique_ptr<MinerApp> window;
    QPointer<HistoryScreen> history;
};

} // namespace

// A job left where it stood (stopped while paused) is continued from the history: the
// window goes back home, the job mines on from its last nonce and finds its ticket.
TEST_F(HistoryFlow, ContinuedJobMinesOnFromWhereItStoodAndFindsItsTicket)
{
    MiningJob left = storedJob("left", 3);
    left.lastTriedNonce = 20'000;
    open({left});
    MiningJobDetails* details = card("left");
    ASSERT_NE(details, nullptr);
    click(findNamed<QPushButton>(details, "continueButton"));

    ASSERT_TRUE(waitUntil([&] { return window->home()->shownJobIds().contains("left"); }));
    EXPECT_TRUE(waitUntil([&] { return !history; })) << "the history stayed open";
    EXPECT_TRUE(log.contains("Refreshing main screen job list after continuing job left"));
    const std::optional<MiningJob> running = MiningService::instance().getJobSync("left");
    ASSERT_TRUE(running || log.contains("Solution handled for job left"));
    if (running) {
        EXPECT_EQ(running->lastTriedNonce, 20'000) << "not continued from where it stood";
    }
    ASSERT_TRUE(node.waitForAcceptedTickets(1, 30000));
    EXPECT_GE(node.acceptedTickets().first()["nonce"].get<qint64>(), 20'001);
    ASSERT_TRUE(waitUntil([&] { return !window->home()->shownJobIds().contains("left"); }, 10000));
    EXPECT_TRUE(awaitTask(MiningService::instance().getJob("left"))->broadcastSuccessful);
}

// The card of a continued job shows the speed its workers run at: the job's own.
TEST_F(HistoryFlow, AContinuedJobsCardShowsTheSpeedItsWorkersRunAt)
{
    MiningJob fast = storedJob("fast", 65);
    fast.speedMultiplier = 5.0;
    open({fast});
    click(findNamed<QPushButton>(card("fast"), "continueButton"));
    MiningCard* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (MiningCard* c : window->home()->findChildren<MiningCard*>()) {
            if (c->inputs().row.jobId == "fast")
                shown = c;
        }
        return shown != nullptr;
    }));
    EXPECT_TRUE(waitUntil([&] { return log.contains("Worker 0 speed updated to 5.0"); }));
    EXPECT_EQ(findNamed<QLabel>(shown, "speedText")->text(), "5.0x");
    EXPECT_EQ(findNamed<QSlider>(shown, "speedSlider")->value(), MiningCard::kMaxSpeedStep);
}

TEST_F(HistoryFlow, ReBroadcastFromTheHistoryIsAcceptedAndShownOnRefresh)
{
    const qint64 second = QDateTime::currentSecsSinceEpoch() - 600;
    qint64 nonce = 0;
    while (!HashUtils::meetsDifficulty(HashUtils::createTicket(kContent, kLeader, 1000, kOwner, 1, second, nonce), 3))
        ++nonce;
    MiningJob solved = storedJob("solved", 3);
    solved.completed = solved.successful = true;
    solved.foundNonce = nonce;
    solved.foundHash = HashUtils::createTicket(kContent, kLeader, 1000, kOwner, 1, second, nonce);
    solved.foundTimestamp = second;
    solved.broadcastError = "Exception: Failed to execute broadcastsupportticket: 500";
    open({solved});
    auto* button = findNamed<QPushButton>(card("solved"), "reBroadcastButton");
    ASSERT_NE(button, nullptr);
    click(button);
    EXPECT_EQ(button->text(), "Re-Broadcasting...");
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(node.waitForAcceptedTickets(1));
    ASSERT_TRUE(waitUntil([&] { return snackbarText() == "Ticket re-broadcast successful"; }));
    EXPECT_TRUE(button->isEnabled());

    history->findChild<QAction*>("refreshAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return !history->isLoading() && card("solved"); }));
    EXPECT_EQ(labelText(card("solved"), "broadcastHashValue"), QString::fromStdString(node.acceptedTickets().first()["hash"]));
    EXPECT_EQ(labelText(card("solved"), "statusValue"), "Completed - Solution Found and Broadcast");
}

TEST_F(HistoryFlow, ContinuingAJobThatRunsMeanwhileSaysItIsRunningAndStartsNothing)
{
    open({storedJob("busy", 65)});
    MiningJobDetails* details = card("busy");
    ASSERT_NE(details, nullptr);
    startElsewhere("busy");
    const qsizetype runs = log.lines().filter("Creating ").size();

    click(findNamed<QPushButton>(details, "continueButton"));
    ASSERT_TRUE(waitUntil([&] { return snackbarText() == "Job busy is already running"; })) << snackbarText().toStdString();
    EXPECT_EQ(Snackbar::of(window.get())->kind(), Snackbar::Kind::Info);
    EXPECT_TRUE(history && history->isVisible()) << "the screens were closed";
    EXPECT_EQ(log.lines().filter("Creating ").size(), runs) << "workers were started again";
    MiningService::instance().stopMining("busy");
}

TEST_F(HistoryFlow, ContinuingAJobCompletedMeanwhileSaysSoAndStaysOpen)
{
    open({storedJob("ended", 65)});
    MiningJobDetails* details = card("ended");
    ASSERT_NE(details, nullptr);
    // Meanwhile the job ran elsewhere and used its range up.
    const MiningJob ended = awaitTask(MiningService::instance().getJob("ended"))->copyWith(
        {.endTime = LocalDateTime::now(), .completed = true});
    awaitTask(MiningService::instance().jobStore().updateJob(ended));

    click(findNamed<QPushButton>(details, "continueButton"));
    ASSERT_TRUE(waitUntil([&] { return snackbarText() == "Failed to continue job: Cannot continue a completed job"; }))
        << snackbarText().toStdString();
    EXPECT_EQ(Snackbar::of(window.get())->kind(), Snackbar::Kind::Error);
    EXPECT_TRUE(history && history->isVisible()) << "the screens were closed";
    EXPECT_TRUE(findNamed<QPushButton>(details, "continueButton")->isEnabled());
    EXPECT_FALSE(MiningService::instance().getJobSync("ended"));
}
