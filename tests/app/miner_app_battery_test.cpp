// The window on a computer that goes on battery and back: UPower's stand-in (python-dbusmock's
// upower template) on a private system bus tells the power source as UPower does, and the
// window's context follows it as main() makes it follow this computer's.
#include "app/app_context.h"
#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "models/node_settings.h"
#include "platform/preferences_store.h"
#include "platform/upower_source.h"
#include "services/mining_job_service.h"
#include "services/mining_service.h"
#include "support/devnode_process.h"
#include "support/node_target.h"
#include "support/private_system_bus.h"
#include "support/stored_jobs.h"
#include "support/ui_test_helpers.h"
#include "support/upower_stand_in.h"
#include "utils/worker_isolate.h"
#include "widgets/mining_card.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const QString kOnBattery = QStringLiteral("Paused: on battery, goes on when plugged in");
constexpr int kMostPausedAfterMs = 2000;
// Long enough for a held job's workers to have moved many times over, were they mining.
constexpr int kHeldForMs = 1000;

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point from)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
}

class WindowOnUPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
        ASSERT_TRUE(upower.running()) << upower.diagnostics().toStdString();
        awaitTask(storeJobs({}));
        PreferencesStore::instance().remove("window_geometry");
        PreferencesStore::instance().remove("interrupted_jobs");
        ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
        pointNodeSettingsAt(node.port());
        NodeSettings settings = awaitTask(NodeSettings::load());
        settings.autoStartJobs = true;
        awaitTask(settings.save());
    }

    void TearDown() override
    {
        window.reset();
        context.reset();
        EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }

    // A start of the miner, as main() makes it: this computer's power source, here the one
    // on the private system bus, and the window.
    void start()
    {
        context = std::make_unique<AppContext>(AppContext::Desktop{
            .idle = nullptr, .power = std::make_unique<UPowerSource>(bus.connect(QStringLiteral("miner"))),
            .autostart = Autostart(folder.filePath(QStringLiteral("autostart/org.quorix.Miner.desktop")))});
        window = std::make_unique<MinerApp>(*context);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return window->home()->isReady() && context->policy().powerKnown(); }))
            << upower.diagnostics().toStdString();
    }

    // The user closes the window and confirms; main() then ends.
    void quit()
    {
        window->close();
        auto* question = shownWindow<QDialog>(QStringLiteral("quitConfirmDialog"));
        ASSERT_NE(question, nullptr) << "closed without asking";
        click(findNamed<QPushButton>(question, QStringLiteral("confirmButton")));
        ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
        window.reset();
        finishShutdown();
        context.reset();
        ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    }

    MinerAppHome& home() const { return *window->home(); }

    QString createJob()
    {
        home().createJob("0x" + QString(64, u'0'), QString(40, u'a'), QString(40, u'b'), 1000, "1", 65, 0, 100'000'000);
        return home().shownJobIds().last();
    }

    MiningCard* card(const QString& jobId) const
    {
        for (MiningCard* shown : window->findChildren<MiningCard*>()) {
            if (shown->inputs().row.jobId == jobId)
                return shown;
        }
        return nullptr;
    }

    qint64 nonceOf(const QString& jobId) const
    {
        const HomeJobList::Row* row = home().jobRow(jobId);
        return row ? row->figures.currentNonce : -1;
    }

    // Its workers, as they last told the coordinator.
    static int workersMining(const QString& jobId) { return MiningService::instance().getActiveWorkerCount(jobId); }

    bool mines(const QString& jobId) const
    {
        const HomeJobList::Row* row = home().jobRow(jobId);
        return row && !row->paused && !row->figures.isPolicyPaused && workersMining(jobId) > 0;
    }

    // The card says the battery holds the job, and its workers have stopped.
    bool heldOnBattery(const QString& jobId) const
    {
        const MiningCard* shown = card(jobId);
        const auto* line = shown ? findNamed<QLabel>(shown, QStringLiteral("policyLine")) : nullptr;
        const HomeJobList::Row* row = home().jobRow(jobId);
        return line && line->isVisible() && line->text() == kOnBattery && labelText(shown, "hashRateText") == "Paused"
               && row && row->figures.isPolicyPaused && workersMining(jobId) == 0;
    }

    // Two jobs mining, and the second paused by the user.
    std::pair<QString, QString> twoJobsOneThatTheUserPaused()
    {
        const QString mining = createJob();
        const QString paused = createJob();
        EXPECT_TRUE(waitUntil([&] { return mines(mining) && mines(paused) && nonceOf(mining) > 0 && nonceOf(paused) > 0; }, 10'000));
        click(findNamed<QToolButton>(card(paused), QStringLiteral("pauseResumeButton")));
        EXPECT_TRUE(waitUntil([&] { return home().isPausedShown(paused) && workersMining(paused) == 0; }));
        return {mining, paused};
    }

    // Switched to battery: the running job is held within two seconds, told on its card.
    void goOnBattery(const QString& jobId)
    {
        const Steady::time_point unplugged = Steady::now();
        ASSERT_TRUE(upower.setOnBattery(true)) << upower.diagnostics().toStdString();
        ASSERT_TRUE(waitUntil([&] { return heldOnBattery(jobId); }, 10'000)) << labelText(card(jobId), "policyLine").toStdString();
        const double heldAfterMs = msSince(unplugged);
        EXPECT_LE(heldAfterMs, kMostPausedAfterMs);
        std::printf("on battery: job %s held, its card saying so, %.0f ms after the switch\n", qPrintable(jobId), heldAfterMs);
    }

    PrivateSystemBus bus;
    UPowerStandIn upower{bus, false};
    DevnodeProcess node;
    QTemporaryDir folder;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MinerApp> window;
};

} // namespace

// On battery every running job pauses, its card saying why, and the home screen with it;
// on mains it goes on. A job the user paused stays paused through both, saying nothing of
// the battery.
TEST_F(WindowOnUPower, BatteryPausesTheRunningJobsAndMainsLetsThemGoOnButTheUsersPauseStays)
{
    start();
    const auto [mining, paused] = twoJobsOneThatTheUserPaused();
    const qint64 pausedAt = nonceOf(paused);

    goOnBattery(mining);
    EXPECT_EQ(labelText(window.get(), "policyBanner"), kOnBattery);
    EXPECT_TRUE(home().isPausedShown(paused));
    EXPECT_FALSE(findNamed<QLabel>(card(paused), QStringLiteral("policyLine"))->isVisible()) << "the user's pause";
    const qint64 heldAt = nonceOf(mining);
    EXPECT_FALSE(waitUntil([&] { return nonceOf(mining) != heldAt || nonceOf(paused) != pausedAt; }, kHeldForMs))
        << "a held job moved on";

    const Steady::time_point plugged = Steady::now();
    ASSERT_TRUE(upower.setOnBattery(false)) << upower.diagnostics().toStdString();
    ASSERT_TRUE(waitUntil([&] { return mines(mining) && nonceOf(mining) > heldAt; }, 10'000));
    std::printf("on mains: job %s mines on %.0f ms after the switch\n", qPrintable(mining), msSince(plugged));
    EXPECT_FALSE(findNamed<QLabel>(card(mining), QStringLiteral("policyLine"))->isVisible());
    EXPECT_FALSE(findNamed<QLabel>(window.get(), QStringLiteral("policyBanner"))->isVisible());
    EXPECT_TRUE(home().isPausedShown(paused));
    EXPECT_EQ(workersMining(paused), 0);
    EXPECT_EQ(nonceOf(paused), pausedAt);
}

// A quit while the battery holds a job keeps it for the next start, as a running job; the
// next start, on mains, takes it up again. The job the user paused waits for the user.
TEST_F(WindowOnUPower, AQuitOnBatteryAndAStartOnMainsResumeTheJobTheBatteryHeldButNotTheUsersPause)
{
    start();
    const auto [mining, paused] = twoJobsOneThatTheUserPaused();
    goOnBattery(mining);

    quit();
    const QList<MiningJob> stored = awaitTask(storedJobs());
    ASSERT_EQ(stored.size(), 2);
    const auto storedJob = [&](const QString& id) {
        return *std::find_if(stored.cbegin(), stored.cend(), [&](const MiningJob& job) { return job.id == id; });
    };
    EXPECT_FALSE(storedJob(mining).completed);
    EXPECT_FALSE(storedJob(paused).completed);
    EXPECT_GT(storedJob(mining).lastTriedNonce, 0);
    EXPECT_EQ(PreferencesStore::instance().getTextList("interrupted_jobs").join(' ').toStdString(), mining.toStdString());

    ASSERT_TRUE(upower.setOnBattery(false)) << upower.diagnostics().toStdString();
    start();
    ASSERT_TRUE(waitUntil([&] { return home().shownJobIds() == QStringList{mining}; }, 10'000));
    ASSERT_TRUE(waitUntil([&] { return mines(mining) && nonceOf(mining) > storedJob(mining).lastTriedNonce; }, 10'000))
        << "not resumed";
    EXPECT_FALSE(findNamed<QLabel>(card(mining), QStringLiteral("policyLine"))->isVisible());
    EXPECT_EQ(home().jobRow(paused), nullptr) << "the user's pause was resumed";
    EXPECT_FALSE(PreferencesStore::instance().getTextList("interrupted_jobs").contains(paused));
}
