#include "app/miner_app_home.h"
#include "models/node_settings.h"
#include "platform/background_scheduler.h"
#include "platform/preferences_store.h"
#include "services/background_service.h"
#include "services/mining_service.h"
#include "support/test_app_context.h"
#include "support/stored_jobs.h"
#include "support/unconfirmed_tickets.h"
#include "support/canned_http_server.h"
#include "support/devnode_process.h"
#include "support/file_bytes.h"
#include "support/locked_job_database.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/recording_scheduler.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/job_outcome_line.h"
#include "widgets/mining_card.h"
#include "widgets/snackbar.h"
#include "widgets/warning_banner.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kContent = "0x" + QString(64, u'0');
const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"); // the devnode's
const QString kOwner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c");

// A home screen over its own coordinator and node, as the user sees it.
class HomeScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        awaitTask(storeJobs({}));
    }

    void open(const QStringList& nodeArguments = {})
    {
        node = std::make_unique<DevnodeProcess>(nodeArguments);
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
        launch();
    }

    // The coordinator and the home screen, as a start of the application makes them.
    void launch()
    {
        mining = std::make_unique<MiningService>(nullptr, clock);
        const qsizetype started = ++launches;
        ASSERT_TRUE(waitUntil([&] { return log.lines().filter("Mining service initialized").size() == started; }));
        mining->updateCpuCores(1);
        home = std::make_unique<MinerAppHome>(*mining, background, testAppContext());
        home->resize(1280, 800);
        home->show();
    }

    // What closing the window does to them.
    void close()
    {
        home.reset();
        ASSERT_TRUE(waitForPreferenceWrites());
        ASSERT_TRUE(waitUntil([&] { return !mining->jobStore().isBusy(); }));
        mining.reset();
        ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }

    void TearDown() override
    {
        home.reset();
        EXPECT_TRUE(waitForPreferenceWrites());
        if (mining) {
            EXPECT_TRUE(waitUntil([&] { return !mining->jobStore().isBusy(); }));
        }
        mining.reset();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }

    QString createJob(qint64 difficulty = 65, qint64 start = 0, qint64 end = 100'000'000)
    {
        home->createJob(kContent, kLeader, kOwner, 1000, "1", difficulty, start, end);
        return home->shownJobIds().last();
    }

    MiningCard* card(const QString& jobId) const
    {
        for (MiningCard* c : home->findChildren<MiningCard*>()) {
            if (c->inputs().row.jobId == jobId)
                return c;
        }
        return nullptr;
    }

    QString snackbarText() const
    {
        const Snackbar* bar = Snackbar::of(home.get());
        return bar->isVisible() ? bar->text() : QString();
    }

    QPushButton* backgroundButton() const { return findNamed<QPushButton>(home.get(), "backgroundButton"); }

    LogCapture log;
    Clock clock = systemClock(); // the coordinator's
    qsizetype launches = 0;
    RecordingScheduler scheduler;
    BackgroundMiningService background;
    std::unique_ptr<DevnodeProcess> node;
    std::unique_ptr<MiningService> mining;
    std::unique_ptr<MinerAppHome> home;
};

} // namespace

TEST_F(HomeScreen, StartsEmptyAndTheFirstJobBringsItsCardAndBackgroundMining)
{
    open();
    EXPECT_TRUE(findNamed<QLabel>(home.get(), "emptyState")->isVisible());
    EXPECT_EQ(labelText(home.get(), "emptyState"), "No active mining jobs");
    // The hint names the button, and its shortcut where it has one.
    const QKeySequence shortcut = findNamed<QPushButton>(home.get(), "newJobButton")->shortcut();
    EXPECT_TRUE(findNamed<QLabel>(home.get(), "emptyHint")->isVisible());
    const QString hint = labelText(home.get(), "emptyHint");
    EXPECT_TRUE(hint.startsWith("Press + ") && hint.endsWith(" to create a mining job")) << hint.toStdString();
    EXPECT_TRUE(hint.contains(shortcut.toString(QKeySequence::NativeText))) << hint.toStdString();
    EXPECT_FALSE(backgroundButton()->isVisible());

    home->setTrayAvailable(true);
    const QString jobId = createJob();
    ASSERT_NE(card(jobId), nullptr);
    EXPECT_FALSE(findNamed<QLabel>(home.get(), "emptyState")->isVisible());
    EXPECT_FALSE(findNamed<QLabel>(home.get(), "emptyHint")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return home->isBackgroundServiceRunning(); }));
    EXPECT_TRUE(backgroundButton()->isVisible());
    EXPECT_EQ(backgroundButton()->property("running"), true);
    EXPECT_EQ(snackbarText(), "Background mining enabled: closing the window keeps mining in the system tray");
    // Background mining means mining in the tray: a desktop without one is not offered it.
    home->setTrayAvailable(false);
    EXPECT_FALSE(backgroundButton()->isVisible());

    // The coordinator's updates move the card's figures.
    // A batch may end before the first progress report, which brings the first rate.
    ASSERT_TRUE(waitUntil([&] { return card(jobId)->inputs().row.figures.currentNonce > 0; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return card(jobId)->inputs().row.figures.hashRate > 0.0; }, 3000));
    EXPECT_EQ(card(jobId)->inputs().row.figures.activeWorkers, 1);

    LogCapture quiet;
    createJob(); // a second job does not switch background mining again
    EXPECT_TRUE(quiet.lines().filter("Wakelock enable").isEmpty());
}

TEST_F(HomeScreen, CardsShowTheRateWindowsAndOddsTheCoordinatorWorksOut)
{
    // The coordinator's time runs twenty times as fast, so a 10 s window fills in half a second.
    const qint64 origin = QDateTime::currentMSecsSinceEpoch();
    clock = [origin] { return origin + (QDateTime::currentMSecsSinceEpoch() - origin) * 20; };
    open();
    const QString jobId = createJob(65, 0, 100'000'000);
    ASSERT_TRUE(waitUntil([&] { return card(jobId)->inputs().row.figures.rateWindows.short10s.has_value(); }, 10000));
    const MiningCard* shown = card(jobId);
    EXPECT_FALSE(labelText(shown, "rateWindowsStat").startsWith(u'\u2014')) << labelText(shown, "rateWindowsStat").toStdString();
    EXPECT_NE(labelText(shown, "expectedTimeStat"), "\u2014") << "the job's rate reaches the card with its record";
    EXPECT_EQ(labelText(shown, "chanceStat"), "< 0.0001%");
    ASSERT_FALSE(shown->inputs().row.figures.workers.isEmpty());
    EXPECT_TRUE(shown->inputs().row.figures.workers.first().rateWindows.short10s.has_value());
}

TEST_F(HomeScreen, PauseFlipsTheCardAndStopRemovesItAtOnce)
{
    open();
    const QString jobId = createJob();
    ASSERT_TRUE(waitUntil([&] { return mining->getActiveWorkerCount(jobId) > 0; }));
    click(findNamed<QToolButton>(card(jobId), "pauseResumeButton"));
    EXPECT_TRUE(home->isPausedShown(jobId));
    EXPECT_TRUE(card(jobId)->inputs().row.paused);
    ASSERT_TRUE(waitUntil([&] { return log.contains("Toggling pause state to: PAUSED for job: " + jobId); }));

    click(findNamed<QToolButton>(card(jobId), "stopButton"));
    EXPECT_TRUE(home->shownJobIds().isEmpty());
    EXPECT_TRUE(findNamed<QLabel>(home.get(), "emptyState")->isVisible());
    // A stop ends nothing: the job can be continued, and no outcome is told.
    ASSERT_TRUE(waitUntil([&] { return snackbarText() == QStringLiteral("Job %1 stopped; continue it from the history").arg(jobId); }))
        << snackbarText().toStdString();
    EXPECT_EQ(findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Saved stopped job " + jobId).isEmpty(); }));
    EXPECT_FALSE(awaitTask(mining->getJob(jobId))->completed);

    // Stopping the last job switches background mining off again.
    EXPECT_TRUE(waitUntil([&] { return !home->isBackgroundServiceRunning(); }));
}

TEST_F(HomeScreen, UsedUpJobLeavesWithTheNoSolutionMessage)
{
    open();
    const QString jobId = createJob(65, 0, 2000);
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }, 10000));
    EXPECT_EQ(snackbarText(), QStringLiteral("Mining job %1 completed without finding a solution").arg(jobId));
    EXPECT_EQ(Snackbar::of(home.get())->kind(), Snackbar::Kind::Warning);
    EXPECT_TRUE(log.contains("Job completion status: completed, successful: false"));
    EXPECT_EQ(findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId)->property("kind"), "noSolution");
}

TEST_F(HomeScreen, ClearAllAsksFirstAndOnlyTheClearButtonClears)
{
    open();
    const QString firstJob = createJob();
    const QString secondJob = createJob();
    QAction* clear = home->findChild<QAction*>("clearAllAction");
    ASSERT_NE(clear, nullptr);
    const auto ask = [&]() -> ConfirmationDialog* {
        clear->trigger();
        ConfirmationDialog* shown = nullptr;
        waitUntil([&] {
            shown = home->findChild<ConfirmationDialog*>("clearConfirmDialog");
            return shown && shown->isVisible();
        });
        return shown && takesTheKeyboard(shown) ? shown : nullptr;
    };

    // Enter alone answers the safe way.
    QPointer<ConfirmationDialog> first = ask();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Clear Mining History");
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(waitUntil([&] { return !first; }));
    EXPECT_EQ(home->shownJobIds(), QStringList({firstJob, secondJob}));
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 2; }));

    // Over to "Clear All", then Enter.
    QPointer<ConfirmationDialog> second = ask();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    EXPECT_EQ(QApplication::focusWidget(), findNamed<QPushButton>(second, "confirmButton"));
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !second; })) << "the dialog was not let go";
    // Said once the empty history is written, after the stopped jobs' own messages.
    EXPECT_TRUE(waitUntil([&] { return snackbarText() == "Mining history cleared"; })) << snackbarText().toStdString();
    EXPECT_TRUE(home->outcomeJobIds().isEmpty()) << "jobs the user ended have no outcome to tell";
    EXPECT_TRUE(awaitTask(storedJobs()).isEmpty());
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    EXPECT_TRUE(home->isBackgroundServiceRunning()) << "clearing leaves background mining as it was";
}

TEST_F(HomeScreen, WheelOverACardScrollsTheListAndLeavesTheSpeed)
{
    open();
    home->resize(1280, 700);
    const QString firstJob = createJob();
    createJob();
    createJob();
    auto* list = findNamed<QScrollArea>(home.get(), "jobList");
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum()) << "the new card is in view";
    list->verticalScrollBar()->setValue(0);
    auto* slider = findNamed<QSlider>(card(firstJob), "speedSlider");
    ASSERT_FALSE(slider->visibleRegion().isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowActive(home.get()));

    ASSERT_TRUE(wheelDownOver(slider));
    EXPECT_TRUE(waitUntil([&] { return list->verticalScrollBar()->value() > 0; })) << "the list did not scroll";
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(home->jobRow(firstJob)->speedMultiplier, 1.0);
}

TEST_F(HomeScreen, CreateDialogStartsTheJobItDescribes)
{
    open();
    click(findNamed<QPushButton>(home.get(), "newJobButton"));
    CreateMiningJobDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = home->findChild<CreateMiningJobDialog*>()) != nullptr; }));
    // The user overrides what the node pre-filled.
    ASSERT_TRUE(waitUntil([&] {
        return findNamed<QPushButton>(dialog, "fetchLeaderButton")->isEnabled()
            && !findNamed<QLineEdit>(dialog, "leaderField")->text().isEmpty();
    }));
    findNamed<QLineEdit>(dialog, "leaderField")->setText(kLeader);
    findNamed<QLineEdit>(dialog, "heightField")->setText("1000");
    findNamed<QLineEdit>(dialog, "rewardAddressField")->setText(kOwner);
    findNamed<QLineEdit>(dialog, "endNonceField")->setText("50000");
    click(findNamed<QPushButton>(dialog, "createButton"));
    ASSERT_EQ(home->shownJobIds().size(), 1);
    const QString jobId = home->shownJobIds().first();
    ASSERT_TRUE(waitUntil([&] { return mining->getJobSync(jobId).has_value(); }));
    const MiningJob job = *mining->getJobSync(jobId);
    EXPECT_EQ(job.leader, kLeader);
    EXPECT_EQ(job.owner, kOwner);
    EXPECT_EQ(job.difficulty, 6);
    EXPECT_EQ(job.endNonce, 50'000);
    EXPECT_EQ(job.content, kContent);
}

TEST_F(HomeScreen, TicketTheNodeAcceptsIsAnnouncedWithItsHash)
{
    open({"--difficulty", "3"});
    const QString jobId = createJob(3);
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }, 30000));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    const qint64 nonce = node->acceptedTickets().first()["nonce"];
    const QString hash = QString::fromStdString(node->acceptedTickets().first()["hash"]);
    EXPECT_EQ(snackbarText(), QStringLiteral("Mining job %1 completed successfully! Found nonce: %2. Broadcast hash: %3")
                                  .arg(jobId).arg(nonce).arg(hash));
    EXPECT_EQ(Snackbar::of(home.get())->kind(), Snackbar::Kind::Success);
    ASSERT_EQ(home->outcomeJobIds(), QStringList{jobId});
    const JobOutcomeLine* line = findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId);
    EXPECT_EQ(line->property("kind"), "accepted");
    EXPECT_TRUE(findNamed<QLabel>(line, "outcomeText")->toolTip().endsWith("ticket found and accepted by the node, hash " + hash));
    EXPECT_FALSE(findNamed<QPushButton>(line, "reBroadcastButton")->isVisible());

    // The line stays until dismissed, across restarts.
    close();
    launch();
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    ASSERT_EQ(home->outcomeJobIds(), QStringList{jobId});
    line = findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId);
    EXPECT_EQ(line->property("kind"), "accepted");
    EXPECT_TRUE(findNamed<QLabel>(line, "outcomeText")->toolTip().endsWith(hash));
    click(findNamed<QPushButton>(line, "dismissButton"));
    close();
    launch();
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    EXPECT_TRUE(home->outcomeJobIds().isEmpty());
}

// A ticket the node never took is no success: the user sees why, and can send it again
// once the node is back.
TEST_F(HomeScreen, TicketTheNodeRefusesIsAnErrorWithARebroadcastThatWorksLater)
{
    open({"--difficulty", "3", "--fail", "broadcastsupportticket=500"});
    const QString jobId = createJob(3);
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }, 30000));
    // The node's own words, shown without the stored prefix.
    const QString error = "The node could not execute broadcastsupportticket: Forced failure of broadcastsupportticket "
                          "(--fail) (HTTP 500)";
    EXPECT_TRUE(snackbarText().endsWith("but the node did not take the ticket: " + error)) << snackbarText().toStdString();
    EXPECT_EQ(Snackbar::of(home.get())->kind(), Snackbar::Kind::Error);
    auto* line = findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->property("kind"), "broadcastFailed");
    EXPECT_TRUE(findNamed<QLabel>(line, "outcomeText")->toolTip().endsWith(error));

    auto* reBroadcast = findNamed<QPushButton>(line, "reBroadcastButton");
    ASSERT_TRUE(reBroadcast->isVisible());
    click(reBroadcast); // the node still fails
    ASSERT_TRUE(waitUntil([&] { return snackbarText().startsWith("Failed to re-broadcast ticket: "); }));
    EXPECT_EQ(line->property("kind"), "broadcastFailed");
    EXPECT_TRUE(reBroadcast->isEnabled());

    DevnodeProcess healthy({"--difficulty", "3"});
    ASSERT_TRUE(healthy.waitForPort());
    pointNodeSettingsAt(healthy.port());
    click(reBroadcast);
    ASSERT_TRUE(healthy.waitForAcceptedTickets(1));
    ASSERT_TRUE(waitUntil([&] { return line->property("kind") == "accepted"; }));
    EXPECT_EQ(snackbarText(), QStringLiteral("Ticket for job %1 accepted by the node").arg(jobId));
    EXPECT_TRUE(findNamed<QLabel>(line, "outcomeText")->toolTip().endsWith(QString::fromStdString(healthy.acceptedTickets().first()["hash"])));
    EXPECT_TRUE(awaitTask(mining->getJob(jobId))->broadcastSuccessful);

    click(findNamed<QPushButton>(line, "dismissButton"));
    EXPECT_TRUE(home->outcomeJobIds().isEmpty());
}

// A node that refuses a ticket with megabytes of words: the job's record, its line and
// the message keep the first 1,000 characters of them.
TEST_F(HomeScreen, ANodesLongRefusalIsStoredAndShownBounded)
{
    open({"--difficulty", "3"});
    const std::string words = std::string(999, 'a') + "b" + std::string(3 * 1024 * 1024, 'c');
    const nlohmann::ordered_json answer = {{"result", nullptr}, {"error", {{"code", -26}, {"message", words}}}, {"id", 1}};
    CannedHttpServer refusing(200, QByteArray::fromStdString(answer.dump()), "application/json");
    pointNodeSettingsAt(refusing.port());
    const QString jobId = createJob(3);
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }, 30000));
    auto* line = findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(waitForPreferenceWrites());
    const QString kept = QString(999, 'a') + "b";
    const auto bounded = [&](const QString& text) {
        const qsizetype at = text.indexOf(kept);
        return at >= 0 && !text.mid(at + kept.size()).startsWith('c') && text.size() < 1'200;
    };
    const std::optional<MiningJob> stored = awaitTask(mining->getJob(jobId));
    ASSERT_TRUE(stored && stored->broadcastError);
    EXPECT_TRUE(bounded(*stored->broadcastError)) << stored->broadcastError->size();
    EXPECT_TRUE(bounded(line->outcome().detail)) << line->outcome().detail.size();
    const QString storedLines = PreferencesStore::instance().getString("job_outcomes").value_or(QString());
    EXPECT_TRUE(bounded(storedLines)) << storedLines.size();
    EXPECT_TRUE(bounded(snackbarText())) << snackbarText().size();
}

// Many found tickets the node never answered for do not hold back the interrupted
// jobs: these are resumed first, and the tickets' lines come after.
TEST_F(HomeScreen, InterruptedJobsResumeBeforeTheUnconfirmedTicketsAreLined)
{
    constexpr int kUnconfirmed = 300;
    const QList<MiningJob> jobs = interruptedAndUnconfirmed(kUnconfirmed);
    awaitTask(storeJobs(jobs));
    PreferencesStore::instance().setTextList("interrupted_jobs", {"interrupted"});
    node = std::make_unique<DevnodeProcess>();
    ASSERT_TRUE(node->waitForPort());
    pointNodeSettingsAt(node->port());
    NodeSettings settings = awaitTask(NodeSettings::load());
    settings.autoStartJobs = true;
    awaitTask(settings.save());

    launch();
    ASSERT_TRUE(waitUntil([&] { return home->isReady() && home->outcomeJobIds().size() == kUnconfirmed; }, 30000))
        << home->outcomeJobIds().size();
    EXPECT_EQ(home->shownJobIds(), QStringList{"interrupted"});
    const QStringList lines = log.lines();
    const auto first = [&](const QString& start) {
        return std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(start); }) - lines.cbegin();
    };
    const qsizetype resumed = first("Resuming interrupted job interrupted at nonce 5000");
    const qsizetype lined = first("The ticket of job found-");
    ASSERT_LT(resumed, lines.size());
    ASSERT_LT(lined, lines.size());
    EXPECT_LT(resumed, lined) << "the resume waited for the tickets' lines";
    EXPECT_EQ(JobOutcome::listFromText(PreferencesStore::instance().getString("job_outcomes").value_or(QString())).size(),
              kUnconfirmed);
}

TEST_F(HomeScreen, JobThatCannotRunEndsAsFailedNotAsUnlucky)
{
    open();
    home->createJob(kContent, "abc", kOwner, 1000, "1", 6, 0, 100'000);
    const QString jobId = home->shownJobIds().last();
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }));
    EXPECT_TRUE(snackbarText().startsWith(QStringLiteral("Mining job %1 failed: ").arg(jobId))) << snackbarText().toStdString();
    EXPECT_FALSE(snackbarText().contains("Exception: ")) << "the stored prefix is not shown";
    EXPECT_EQ(Snackbar::of(home.get())->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(findNamed<JobOutcomeLine>(home.get(), "outcomeLine_" + jobId)->property("kind"), "failed");
}

// The history continues a job through the coordinator; the home screen shows it from
// its first report, and a report that comes after its card went never brings it back.
TEST_F(HomeScreen, AJobContinuedElsewhereIsShownFromItsFirstReport)
{
    open();
    MiningService::StartRequest elsewhere{.jobId = "handed", .content = kContent, .leader = kLeader,
                                          .owner = kOwner, .height = 1000, .rewardType = "1",
                                          .difficulty = 65, .startNonce = 7000, .endNonce = 100'000'000,
                                          .speedMultiplier = 2.5};
    awaitTask(mining->startMining(std::move(elsewhere)));
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds() == QStringList{"handed"}; }));
    EXPECT_EQ(snackbarText(), "Job handed continued from history");
    EXPECT_EQ(home->jobRow("handed")->speedMultiplier, 2.5);
    EXPECT_EQ(card("handed")->inputs().job->content, kContent);
    ASSERT_TRUE(waitUntil([&] { return home->jobRow("handed")->figures.currentNonce > 7000; }));

    click(findNamed<QToolButton>(card("handed"), "stopButton"));
    EXPECT_TRUE(home->shownJobIds().isEmpty());
    EXPECT_FALSE(waitUntil([&] { return !home->shownJobIds().isEmpty(); }, 1500)) << "a late report brought the card back";
}

// While mining goes on in the background, each quarter of the range is told once, as
// it is reached, and the end is told by the completion instead.
TEST_F(HomeScreen, QuartersOfTheRangeAreToldOnceEachWhileInTheBackground)
{
    open();
    // Batch ends fall just past each quarter: 9,999 of 0..39,996 is 25.0003 %.
    const QString jobId = createJob(65, 0, 39'996);
    ASSERT_TRUE(waitUntil([&] { return home->isBackgroundServiceRunning(); }));
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }, 20000));
    QStringList progressTasks;
    for (const auto& task : std::as_const(scheduler.tasks)) {
        if (task.uniqueName.startsWith("progress-notification-"))
            progressTasks.append(task.uniqueName);
    }
    EXPECT_EQ(progressTasks, (QStringList{"progress-notification-" + jobId + "-25", "progress-notification-" + jobId + "-50",
                                          "progress-notification-" + jobId + "-75"}));
    const auto quarter = std::find_if(scheduler.tasks.cbegin(), scheduler.tasks.cend(),
                                      [&](const auto& t) { return t.uniqueName.endsWith("-" + jobId + "-50"); });
    ASSERT_NE(quarter, scheduler.tasks.cend());
    EXPECT_EQ(quarter->taskName, "completionNotificationTask");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Job %1 is 50% complete with hash rate \\d+\\.\\d\\d H/s$").arg(jobId))
                    .match(quarter->inputData.value("message").toString())
                    .hasMatch())
        << quarter->inputData.value("message").toString().toStdString();
}

// A card whose job the coordinator no longer runs (its run went without a word, as at a
// shut-down) is started again from where the job is stored, and paused as asked.
TEST_F(HomeScreen, PausingAJobTheCoordinatorDoesNotRunRestartsItPaused)
{
    open();
    const QString jobId = createJob();
    ASSERT_TRUE(waitUntil([&] { return home->jobRow(jobId)->figures.currentNonce > 0; }, 10000));
    mining->dispose();
    ASSERT_TRUE(waitUntil([&] { return !mining->jobStore().isBusy(); }));
    const MiningJob left = *awaitTask(mining->getJob(jobId));
    ASSERT_FALSE(mining->getJobSync(jobId));

    click(findNamed<QToolButton>(card(jobId), "pauseResumeButton"));
    EXPECT_TRUE(home->isPausedShown(jobId));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Job restarted, now pausing it as requested"); }));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Toggling pause state to: PAUSED for job: " + jobId); }));
    const std::optional<MiningJob> restarted = mining->getJobSync(jobId);
    ASSERT_TRUE(restarted);
    // From where it was stored: its worker may finish the cell it was in before the pause
    // reaches it, never more.
    EXPECT_GE(restarted->lastTriedNonce, left.lastTriedNonce) << "not restarted from where it was stored";
    EXPECT_LT(restarted->lastTriedNonce, left.lastTriedNonce + NonceAllocator::kBatchSize)
        << "not restarted from where it was stored";
    EXPECT_EQ(restarted->startTime, left.startTime);
    EXPECT_TRUE(home->isPausedShown(jobId));
}

TEST_F(HomeScreen, PausePressedWhileTheTicketIsOnItsWayLeavesTheFoundJobAlone)
{
    open({"--difficulty", "3", "--delay-ms", "1500"});
    const QString jobId = createJob(3);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<MiningJob> job = mining->getJobSync(jobId);
        return job && job->successful;
    }, 30000));
    click(findNamed<QToolButton>(card(jobId), "pauseResumeButton"));
    ASSERT_TRUE(waitUntil([&] { return log.contains("Cannot toggle pause: Job " + jobId + " has found a solution"); }));
    EXPECT_FALSE(home->isPausedShown(jobId));
    EXPECT_TRUE(log.lines().filter("attempting to restart job").isEmpty());

    ASSERT_TRUE(waitUntil([&] { return log.contains("Solution handled for job " + jobId); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return card(jobId) == nullptr; }));
    EXPECT_TRUE(snackbarText().startsWith(QStringLiteral("Mining job %1 completed successfully!").arg(jobId)));
    ASSERT_TRUE(node->waitForAcceptedTickets(1));
    EXPECT_EQ(log.lines().filter("Creating 1 workers for job " + jobId).size(), 1) << "restarted";
}

// Closing the window is not the stop button: the job stays continuable, and with
// auto-start on, the next launch takes it up where it stood.
TEST_F(HomeScreen, ClosingKeepsARunningJobForTheNextLaunch)
{
    open();
    const QString jobId = createJob();
    ASSERT_TRUE(waitUntil([&] { return home->jobRow(jobId) && home->jobRow(jobId)->figures.currentNonce > 0; }, 10000));
    close();
    const auto stored = [&] {
        const QList<MiningJob> jobs = awaitTask(storedJobs());
        const auto found = std::find_if(jobs.cbegin(), jobs.cend(), [&](const MiningJob& j) { return j.id == jobId; });
        return found == jobs.cend() ? std::nullopt : std::optional(*found);
    };
    const std::optional<MiningJob> interrupted = stored();
    ASSERT_TRUE(interrupted);
    EXPECT_FALSE(interrupted->completed) << "closing stored the job as ended";
    EXPECT_GT(interrupted->lastTriedNonce, 0);
    EXPECT_FALSE(interrupted->workerLastNonces.isEmpty());
    EXPECT_TRUE(log.lines().filter("marking as completed").isEmpty());

    launch(); // auto-start is off: the screen says what is waiting
    auto* hint = findNamed<QLabel>(home.get(), "interruptedHint");
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    EXPECT_TRUE(hint->isVisible()) << "ready before the interrupted jobs were looked at";
    EXPECT_EQ(hint->text(), "1 interrupted job can be continued from the <a href=\"history\">history</a>");
    EXPECT_TRUE(home->shownJobIds().isEmpty());
    close();

    NodeSettings settings = awaitTask(NodeSettings::load());
    settings.autoStartJobs = true;
    awaitTask(settings.save());
    launch();
    ASSERT_TRUE(waitUntil([&] { return mining->getJobSync(jobId).has_value(); }));
    EXPECT_EQ(mining->getJobSync(jobId)->lastTriedNonce, interrupted->lastTriedNonce) << "not resumed where it stood";
    EXPECT_EQ(home->shownJobIds(), QStringList{jobId});
    EXPECT_FALSE(findNamed<QLabel>(home.get(), "interruptedHint")->isVisible());
    EXPECT_TRUE(awaitTask(mining->getInterruptedJobs()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return home->jobRow(jobId) && home->jobRow(jobId)->figures.currentNonce > interrupted->lastTriedNonce; }, 10000));
}

TEST_F(HomeScreen, JobsAlreadyRunningAreShownWithZeroFiguresAtStartUp)
{
    open();
    home.reset(); // a home screen that comes after the coordinator started a job
    MiningService::StartRequest running{.jobId = "early", .content = kContent, .leader = kLeader,
                                        .owner = kOwner, .height = 1000, .rewardType = "1",
                                        .difficulty = 65, .startNonce = 500, .endNonce = 100'000'000};
    awaitTask(mining->startMining(std::move(running)));
    home = std::make_unique<MinerAppHome>(*mining, background, testAppContext());
    home->show();
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds() == QStringList{"early"}; }));
    const HomeJobList::Row row = *home->jobRow("early");
    EXPECT_EQ(row.figures.hashRate, 0.0);
    EXPECT_EQ(row.figures.currentNonce, 500);
    EXPECT_EQ(card("early")->inputs().job->content, kContent);
    EXPECT_FALSE(home->isPausedShown("early"));
}

TEST_F(HomeScreen, AJobStoreThatCannotBeWrittenSaysSoInRedAndKeepsTheJob)
{
    open();
    awaitTask(mining->jobStore().readProblem()); // the database is open
    std::optional<LockedJobDatabase> other(std::in_place);
    ASSERT_TRUE(other->locked);

    const QString jobId = createJob();
    const WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
    ASSERT_TRUE(waitUntil([&] { return warning->isVisible(); }));
    EXPECT_TRUE(warning->text().startsWith("Jobs could not be saved")) << warning->text().toStdString();
    EXPECT_TRUE(warning->text().contains(MiningJobService::defaultDatabasePath()));
    EXPECT_EQ(home->shownJobIds(), QStringList{jobId}) << "the job runs on, held in memory";

    // Writable again: the next change writes, and the warning goes.
    other.reset();
    mining->stopMining(jobId);
    EXPECT_TRUE(waitUntil([&] { return !warning->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Saved stopped job " + jobId).isEmpty(); }));
    EXPECT_TRUE(awaitTask(mining->jobStore().database().get(jobId)).has_value());
}

namespace {

QString recordText(const QString& id, const std::function<void(nlohmann::ordered_json&)>& spoil = {})
{
    const MiningJob job{.id = id, .content = kContent, .leader = kLeader, .owner = kOwner, .height = 1000,
                        .rewardType = "1", .difficulty = 65, .startNonce = 0, .endNonce = 1000,
                        .startTime = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000),
                        .endTime = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'060'000'000),
                        .completed = true};
    nlohmann::ordered_json json = job.toJson();
    if (spoil)
        spoil(json);
    return QString::fromStdString(json.dump());
}

} // namespace

TEST_F(HomeScreen, UnreadableStoredJobsAreToldAtOnceAndSetAsideWholeOnRequest)
{
    const QString good1 = recordText("good-1");
    const QString good2 = recordText("good-2");
    const struct {
        const char* what;
        QString text;
        QStringList readable;
        const char* problem;
    } cases[] = {
        {"not JSON", "[{\"id\": \"good-1\", oops", {}, "Not valid JSON: "},
        {"not a list", good1, {}, "Stored mining jobs are not a JSON array"},
        {"one bad record among good", "[" + good1 + ",{\"id\": 5}," + good2 + "]", {"good-2", "good-1"},
         "Stored job 2 of 3: Mining job JSON: "},
        {"a real height", "[" + good1 + "," + recordText("real", [](auto& j) { j["height"] = 1000.0; }) + "]",
         {"good-1"}, "Stored job 2 of 2: Mining job JSON: \"height\""},
        {"year 10000", "[" + recordText("late", [](auto& j) { j["startTime"] = "10000-01-01T13:59:59.000"; }) + "," + good2 + "]",
         {"good-2"}, "Stored job 1 of 2: Mining job JSON: \"startTime\""},
    };
    open();
    qsizetype setAside = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        awaitTask(storeJobs({})); // each case on its own earlier list
        PreferencesStore::instance().setString("mining_jobs", c.text);
        launch();
        WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
        ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
        EXPECT_TRUE(warning->isVisible()) << "ready before the stored jobs were checked";
        EXPECT_TRUE(warning->text().startsWith("Stored jobs could not be read: ")) << warning->text().toStdString();
        EXPECT_TRUE(warning->text().contains(c.problem)) << warning->text().toStdString();
        QPushButton* action = findNamed<QPushButton>(warning, "warningAction");
        EXPECT_EQ(action->text(), "Set aside and continue");

        // Until the user chooses, a new job cannot be saved, so it does not start.
        home->createJob(kContent, kLeader, kOwner, 1000, "1", 65, 0, 100'000'000);
        ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }));
        EXPECT_TRUE(snackbarText().startsWith("Job not started: Stored jobs could not be read"))
            << snackbarText().toStdString();
        EXPECT_TRUE(mining->getCurrentlyActiveJobs().isEmpty());
        EXPECT_EQ(PreferencesStore::instance().getString("mining_jobs"), c.text);

        click(action);
        ASSERT_TRUE(waitUntil([&] { return !warning->isVisible(); }));
        const QString folder = QFileInfo(PreferencesStore::instance().fileName()).dir().filePath("mining_jobs-backup-");
        const QStringList kept = log.lines().filter("Unreadable stored jobs kept in " + folder);
        ASSERT_EQ(kept.size(), ++setAside);
        const QString backup = kept.last().section(' ', 5, 5).chopped(1);
        EXPECT_EQ(readFileBytes(backup), c.text.toUtf8()) << "the backup is the stored text";
        EXPECT_TRUE(snackbarText().contains("\"" + backup + "\"")) << snackbarText().toStdString();
        EXPECT_FALSE(PreferencesStore::instance().contains("mining_jobs"));
        QFile::remove(backup);

        QStringList loaded; // in the order a start loads them: the stored order reversed
        for (const MiningJob& j : awaitTask(mining->jobStore().getAllJobs()))
            loaded << j.id;
        EXPECT_EQ(loaded.join(' '), c.readable.join(' '));

        const QString jobId = createJob();
        ASSERT_TRUE(waitUntil([&] { return awaitTask(storedJobs()).size() == c.readable.size() + 1; }));
        EXPECT_EQ(awaitTask(storedJobs()).last().id, jobId);
        mining->stopMining(jobId);
    }
}

// A job database that is no database (a disk that broke it, another program's file) is
// told with its file's name, and stays as it is: no job is started on top of it.
TEST_F(HomeScreen, AJobDatabaseThatCannotBeOpenedIsToldByNameAndLeftAlone)
{
    const QString path = MiningJobService::defaultDatabasePath();
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    const QByteArray broken(8192, 'x');
    ASSERT_TRUE(writeFileBytes(path, broken));
    open();
    WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains("The job database " + path + " could not be opened: "))
        << warning->text().toStdString();

    home->createJob(kContent, kLeader, kOwner, 1000, "1", 65, 0, 100'000'000);
    ASSERT_TRUE(waitUntil([&] { return snackbarText().startsWith("Job not started: "); })) << snackbarText().toStdString();
    EXPECT_TRUE(home->shownJobIds().isEmpty());
    EXPECT_EQ(readFileBytes(path), broken) << "nothing was written over it";
}

// A job database file that is empty or holds no database (its header damaged) is told
// by its name, once, and set aside whole on request; a new database then takes the jobs.
TEST_F(HomeScreen, AJobDatabaseThatIsEmptyOrNoDatabaseIsToldAndSetAsideWhole)
{
    const QString path = MiningJobService::defaultDatabasePath();
    const struct {
        const char* what;
        bool empty;
        const char* why;
    } cases[] = {
        {"empty", true, "it is empty (0 bytes)"},
        {"a header damaged", false, "it is not a database, or its header is damaged"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        awaitTask(storeJobs({}));
        QByteArray planted;
        if (!c.empty) {
            awaitTask(storeJobs({MiningJob::fromJson(nlohmann::ordered_json::parse(recordText("old").toStdString()))}));
            planted = readFileBytes(path);
            planted.replace(0, 16, QByteArray(16, '\x5a'));
        }
        ASSERT_TRUE(writeFileBytes(path, planted));
        launch();
        WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
        ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
        EXPECT_TRUE(warning->isVisible()) << "an empty history without a word";
        const QString told = warning->text();
        EXPECT_TRUE(told.startsWith("Stored jobs could not be read: The job database " + path + " could not be opened: " + c.why))
            << told.toStdString();
        EXPECT_EQ(told.count(path), 1) << "the path once: " << told.toStdString();
        EXPECT_EQ(readFileBytes(path), planted) << "written over before the user chose";

        click(findNamed<QPushButton>(warning, "warningAction"));
        ASSERT_TRUE(waitUntil([&] { return !warning->isVisible(); })) << snackbarText().toStdString();
        EXPECT_TRUE(snackbarText().startsWith("The job database is kept as \"" + path + ".unreadable-"))
            << snackbarText().toStdString();
        const QString kept = snackbarText().section(u'"', 1, 1);
        EXPECT_EQ(readFileBytes(kept), planted) << "kept whole";
        const QString jobId = createJob();
        ASSERT_TRUE(waitUntil([&] { return awaitTask(storedJobs()).size() == 1; }));
        EXPECT_EQ(awaitTask(storedJobs()).first().id, jobId);
        mining->stopMining(jobId);
        QFile::remove(kept);
    }
}

// A preferences document that cannot be read is told with its file and reason; nothing is
// written to it, no job starts, and what could be read of it goes on once it is set aside.
TEST_F(HomeScreen, APreferencesDocumentThatCannotBeReadIsToldAndSalvagedOnRequest)
{
    const QByteArray jobs = "[" + recordText("kept").toUtf8() + "]";
    const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    const struct {
        const char* what;
        QByteArray text;
        bool jobsKept;
    } cases[] = {
        {"truncated", R"({"node_host": "keep.example", "mining_jobs": )" + jobs + R"(, "cpu_cores": )", true},
        {"not JSON", "node_host=keep.example", false},
        {"a top-level array", R"([{"node_host": "keep.example"}])", false},
        {"a value nested 100 levels", R"({"node_host": "keep.example", "deep": )" + deep + R"(, "mining_jobs": )" + jobs + "}",
         true},
    };
    open();
    PreferencesStore* const shared = &PreferencesStore::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        QTemporaryDir dir;
        const QString path = dir.filePath("QuorixMiner.json");
        ASSERT_TRUE(writeFileBytes(path, c.text));
        PreferencesStore broken(path);
        PreferencesStore::setInstance(&broken);
        launch();
        WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
        ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
        EXPECT_TRUE(warning->isVisible()) << "ready before the stored jobs were checked";
        EXPECT_TRUE(warning->text().startsWith("The preferences file " + path + " could not be read: "))
            << warning->text().toStdString();

        home->createJob(kContent, kLeader, kOwner, 1000, "1", 65, 0, 100'000'000);
        ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); }));
        EXPECT_TRUE(snackbarText().startsWith("Job not started: ")) << snackbarText().toStdString();
        EXPECT_EQ(readFileBytes(path), c.text) << "the document was written over before the user chose";

        click(findNamed<QPushButton>(warning, "warningAction"));
        ASSERT_TRUE(waitUntil([&] { return !warning->isVisible(); }));
        EXPECT_TRUE(snackbarText().startsWith("Preferences kept as \"" + path + ".unreadable-")) << snackbarText().toStdString();
        const QStringList aside = QDir(dir.path()).entryList({"QuorixMiner.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFileBytes(dir.filePath(aside.first())), c.text);
        EXPECT_EQ(broken.getString("node_host").has_value(), c.jobsKept) << "the readable settings go on";
        const QList<MiningJob> stored = awaitTask(mining->jobStore().getAllJobs());
        EXPECT_EQ(stored.size(), c.jobsKept ? 1 : 0);

        const QString jobId = createJob();
        ASSERT_TRUE(waitUntil([&] { return awaitTask(storedJobs()).size() == stored.size() + 1; }));
        mining->stopMining(jobId);
        close();
        PreferencesStore::setInstance(shared);
        launch();
    }
}

// A document that is there but cannot be opened (here a folder; a file of root's after a
// run under sudo is the same) gets the banner and the choice of one that does not
// parse, rather than a start on defaults; set aside, it is kept whole and jobs go on.
TEST_F(HomeScreen, APreferencesDocumentThatCannotBeOpenedGetsTheSameBannerAndChoice)
{
    open();
    PreferencesStore* const shared = &PreferencesStore::instance();
    close();
    QTemporaryDir dir;
    const QString path = dir.filePath("QuorixMiner.json");
    ASSERT_TRUE(QDir().mkpath(path));
    std::optional<PreferencesStore> closed(std::in_place, path);
    PreferencesStore::setInstance(&*closed);
    launch();
    WarningBanner* warning = findNamed<WarningBanner>(home.get(), "storageWarning");
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    EXPECT_TRUE(warning->isVisible()) << "started on defaults without a word";
    EXPECT_EQ(warning->text().toStdString(), ("The preferences file " + path + " could not be read: it is a folder").toStdString());
    QPushButton* action = findNamed<QPushButton>(warning, "warningAction");
    EXPECT_EQ(action->text().toStdString(), "Set aside and continue");
    home->createJob(kContent, kLeader, kOwner, 1000, "1", 65, 0, 100'000'000);
    ASSERT_TRUE(waitUntil([&] { return home->shownJobIds().isEmpty(); })) << "a job started on the defaults";

    click(action);
    ASSERT_TRUE(waitUntil([&] { return !warning->isVisible(); }));
    EXPECT_TRUE(snackbarText().startsWith("Preferences kept as \"" + path + ".unreadable-")) << snackbarText().toStdString();
    const QStringList aside = QDir(dir.path()).entryList({"QuorixMiner.json.unreadable-*"}, QDir::Dirs);
    EXPECT_EQ(aside.size(), 1) << "the folder kept whole";
    const QString jobId = createJob();
    ASSERT_TRUE(waitUntil([&] { return awaitTask(storedJobs()).size() == 1; }));
    mining->stopMining(jobId);
    close();
    PreferencesStore::setInstance(shared);
    closed.reset();
    launch();
}

// Preferences that cannot be written (a full disk; here the document's place taken by a
// folder) are told in red with what to do; the change is kept, and a try again once the
// disk takes it writes it and clears the banner.
TEST_F(HomeScreen, PreferencesThatCannotBeWrittenAreToldAndWrittenOnTryAgain)
{
    open();
    PreferencesStore* const shared = &PreferencesStore::instance();
    close();
    QTemporaryDir dir;
    const QString path = dir.filePath("QuorixMiner.json");
    std::optional<PreferencesStore> store(std::in_place, path);
    PreferencesStore::setInstance(&*store);
    store->setString("node_host", "kept.example");
    awaitTask(store->flushed());
    launch();
    ASSERT_TRUE(waitUntil([&] { return home->isReady(); }));
    WarningBanner* warning = findNamed<WarningBanner>(home.get(), "preferencesWarning");
    EXPECT_FALSE(warning->isVisible());

    ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
    store->setInt("cpu_cores", 2);
    ASSERT_TRUE(waitUntil([&] { return warning->isVisible(); })) << "a failed write without a word";
    EXPECT_TRUE(warning->text().startsWith("Settings could not be saved: " + path + " was not changed"))
        << warning->text().toStdString();
    EXPECT_TRUE(warning->text().endsWith("They are kept while the app runs and saved with the next change."));
    QPushButton* action = findNamed<QPushButton>(warning, "warningAction");
    EXPECT_EQ(action->text().toStdString(), "Try again");

    ASSERT_TRUE(QDir().rmdir(path));
    click(action);
    ASSERT_TRUE(waitUntil([&] { return !warning->isVisible(); }));
    const PreferencesStore written(path);
    EXPECT_EQ(written.getInt("cpu_cores"), 2);
    EXPECT_EQ(written.getString("node_host"), "kept.example");
    close();
    PreferencesStore::setInstance(shared);
    store.reset();
    launch();
}
