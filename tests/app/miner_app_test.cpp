// The main window as a whole: quitting while jobs run or with a key on the clipboard,
// and where it opens.
#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "models/mining_job.h"
#include "platform/preferences_store.h"
#include "support/test_app_context.h"
#include "support/stored_jobs.h"
#include "services/identity_service.h"
#include "services/mining_service.h"
#include "support/devnode_process.h"
#include "support/fake_power_management.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "ui/clipboard.h"
#include "ui/confirmation_dialog.h"
#include "utils/safe_wakelock.h"
#include "utils/worker_isolate.h"
#include "widgets/identity_export_dialog.h"
#include "widgets/job_outcome_line.h"

#include <QAction>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        awaitTask(storeJobs({}));
        PreferencesStore::instance().remove("window_geometry");
        PreferencesStore::instance().remove("interrupted_jobs");
        ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
        pointNodeSettingsAt(node.port());
    }

    // The question the window asks before it quits, once it is up.
    ConfirmationDialog* quitQuestion(MinerApp& window)
    {
        ConfirmationDialog* shown = nullptr;
        waitUntil([&] {
            shown = window.findChild<ConfirmationDialog*>("quitConfirmDialog");
            return shown && shown->isVisible();
        });
        return shown && takesTheKeyboard(shown) ? shown : nullptr;
    }

    // The window, shown, with a job mining that finds nothing for a long while; none when
    // it does not get so far.
    std::unique_ptr<MinerApp> showWithAJobMining()
    {
        auto window = std::make_unique<MinerApp>(testAppContext());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())
            || !waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }))
            return nullptr;
        window->home()->createJob("0x" + QString(64, u'0'), QString(40, u'a'), QString(40, u'b'), 1000, "1", 65, 0, 100'000'000);
        return window->home()->shownJobIds().size() == 1 ? std::move(window) : nullptr;
    }

    DevnodeProcess node;
    LogCapture log;
};

// Owns the power manager's name on the bus that all test programs share (see
// tests/CMakeLists.txt).
using MainWindowOnTheBus = MainWindow;

} // namespace

TEST_F(MainWindow, QuittingWhileMiningAsksFirstAndKeepsTheJob)
{
    std::unique_ptr<MinerApp> window = showWithAJobMining();
    ASSERT_NE(window, nullptr);
    const QString jobId = window->home()->shownJobIds().first();
    window->resize(900, 640);

    window->close();
    QPointer<ConfirmationDialog> question = quitQuestion(*window);
    ASSERT_NE(question, nullptr) << "closed without asking";
    EXPECT_EQ(question->windowTitle(), "Stop mining and quit?");
    EXPECT_EQ(labelText(question, "confirmationMessage"), "Running jobs are saved and can be continued.");
    EXPECT_EQ(findNamed<QPushButton>(question, "confirmButton")->text(), "Quit");
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return")); // Cancel has the focus
    ASSERT_TRUE(waitUntil([&] { return !question; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->home()->shownJobIds(), QStringList{jobId});

    window->close();
    question = quitQuestion(*window);
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    window.reset();
    ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));

    const QList<MiningJob> stored = awaitTask(storedJobs());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored.first().completed) << "quitting ended the job";

    MinerApp reopened(testAppContext()); // where the last one was, at its size
    EXPECT_EQ(reopened.size(), QSize(900, 640));
}

// The desktop's session manager ends the session with a quit of the application (its
// "die"), which nobody is there to answer: the window closes without the question, and the
// running job is kept as interrupted.
TEST_F(MainWindow, TheSessionsEndClosesTheWindowWithoutAskingAndKeepsTheJobAsInterrupted)
{
    std::unique_ptr<MinerApp> window = showWithAJobMining();
    ASSERT_NE(window, nullptr);
    const QString jobId = window->home()->shownJobIds().first();

    // As the die reaches the running application: in its event loop, which the quit ends
    // (or, where the window refused to close, the test's bound).
    QTimer::singleShot(0, qApp, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    bound.start(15000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit was refused";
    bound.stop();
    EXPECT_FALSE(window->isVisible()) << "the window stayed";
    EXPECT_EQ(window->findChild<ConfirmationDialog*>("quitConfirmDialog"), nullptr) << "it asked";
    window.reset();
    ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    ASSERT_TRUE(waitForPreferenceWrites());

    const QList<MiningJob> stored = awaitTask(storedJobs());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored.first().completed);
    EXPECT_TRUE(PreferencesStore::instance().getString("interrupted_jobs").value_or("").contains(jobId));
}

TEST_F(MainWindowOnTheBus, QuittingLetsTheComputerSleepAgainBeforeTheProcessEnds)
{
    FakePowerManagement power;
    ASSERT_TRUE(power.registered());
    PreferencesStore::instance().setBool("keep_awake_while_mining", true);
    auto window = std::make_unique<MinerApp>(testAppContext());
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    window->home()->createJob("0x" + QString(64, u'0'), QString(40, u'a'), QString(40, u'b'), 1000, "1", 65, 0, 100'000'000);
    ASSERT_TRUE(waitUntil([&] { return !power.calls.isEmpty(); }));

    // As main() ends: the window goes, then the last moment before exit.
    window.reset();
    finishShutdown();
    EXPECT_TRUE(SafeWakelock::settled());
    EXPECT_EQ(power.calls, (QStringList{"Inhibit(Quorix Miner, Mining jobs are running) = 1", "UnInhibit(1)"}));
}

TEST_F(MainWindowOnTheBus, QuittingWritesTheJobsLastStatesBeforeTheProcessEnds)
{
    auto window = std::make_unique<MinerApp>(testAppContext());
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    window->home()->createJob("0x" + QString(64, u'0'), QString(40, u'a'), QString(40, u'b'), 1000, "1", 65, 0, 100'000'000);
    const QString jobId = window->home()->shownJobIds().value(0);
    ASSERT_TRUE(waitUntil([&] { return window->home()->jobRow(jobId) && window->home()->jobRow(jobId)->figures.currentNonce > 0; }, 10000));
    MiningJobService& jobs = MiningService::instance().jobStore();
    ASSERT_TRUE(waitUntil([&] { return !jobs.isBusy(); }));

    // The last write waits its turn on the database's thread behind a long one, as it
    // would behind a slow disk, while the process ends.
    QList<MiningJob> others;
    for (int i = 0; i < 5'000; ++i)
        others.append(MiningJob{.id = QStringLiteral("other-%1").arg(i), .content = "ab", .leader = "01", .owner = "ff",
                                .height = 7, .rewardType = "1", .difficulty = 6, .startNonce = 0, .endNonce = 9,
                                .startTime = LocalDateTime::now()});
    auto ahead = jobs.database().put(others);
    window.reset();
    finishShutdown();
    EXPECT_FALSE(jobs.isBusy()) << "the process would end before the jobs' last states are written";
    awaitTask(std::move(ahead));
    const QList<MiningJob> stored = awaitTask(storedJobs());
    const auto mined = std::find_if(stored.cbegin(), stored.cend(), [&](const MiningJob& j) { return j.id == jobId; });
    ASSERT_NE(mined, stored.cend());
    EXPECT_GT(mined->lastTriedNonce, 0);
    EXPECT_FALSE(mined->workerLastNonces.isEmpty());
}

// Whether the user copied something of their own after the key and before quitting.
class QuittingWithAKeyCopied : public MainWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(QuittingWithAKeyCopied, TheClipboardKeepsOnlyWhatTheUserCopiedSince)
{
    const bool userCopiedSince = GetParam();
    const Identity identity = awaitTask(Identity::generate("Main wallet"));
    const QString wif = *Identity::_getWIFPrivateKey(identity);
    auto window = std::make_unique<MinerApp>(testAppContext());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    IdentityExportDialog* exported = IdentityExportDialog::forGenerated(identity, window.get());
    exported->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exported));
    click(findNamed<QWidget>(exported, "privateKeyBox")->findChild<QPushButton*>("copyButton"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_EQ(clipboard->text(), wif);
    exported->accept();
    ASSERT_TRUE(waitUntil([&] { return !exported->isVisible(); }));
    if (userCopiedSince)
        clipboard->setText("the user's own text");

    // As main() runs and ends: the event loop until the last window is closed, then
    // the window goes and the last moment before exit. Far inside the key's lifetime.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    QTimer hung;
    hung.setSingleShot(true);
    QObject::connect(&hung, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    hung.start(20'000);
    ASSERT_EQ(qApp->exec(), 0) << "closing the window did not end the event loop";
    window.reset();
    finishShutdown();
    EXPECT_EQ(clipboard->text(), userCopiedSince ? QString("the user's own text") : QString());
}

INSTANTIATE_TEST_SUITE_P(, QuittingWithAKeyCopied, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "UserCopiedSince" : "KeyStillThere"; });

// Quitting while the node takes its time with a found ticket asks first, naming it; the
// next start offers to broadcast it again, and the node confirms it holds it.
TEST_F(MainWindow, QuittingDuringABroadcastAsksAndTheNextStartOffersItAgain)
{
    DevnodeProcess slow({"--difficulty", "3", "--delay-ms", "8000"});
    ASSERT_TRUE(slow.waitForPort()) << slow.diagnostics().toStdString();
    pointNodeSettingsAt(slow.port());
    auto window = std::make_unique<MinerApp>(testAppContext());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->home()->createJob("0x" + QString(64, u'0'), QString("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"),
                              QString(40, u'b'), 1000, "1", 3, 0, 100'000'000);
    const QString jobId = window->home()->shownJobIds().first();
    ASSERT_TRUE(waitUntil([&] { return window->home()->broadcastingJobIds() == QStringList{jobId}; }, 30000));
    ASSERT_TRUE(slow.waitForAcceptedTickets(1)); // taken, but not yet answered

    window->close();
    QPointer<ConfirmationDialog> question = quitQuestion(*window);
    ASSERT_NE(question, nullptr) << "quit without asking";
    EXPECT_EQ(question->windowTitle(), "Quit while a ticket is being broadcast?");
    EXPECT_EQ(labelText(question, "confirmationMessage"),
              QStringLiteral("The ticket found by job %1 is on its way to the node and has no answer yet. "
                             "It stays stored, and the next start offers to broadcast it again.").arg(jobId));
    click(findNamed<QPushButton>(question, "confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    window.reset();
    const QList<MiningJob> stored = awaitTask(storedJobs());
    ASSERT_EQ(stored.size(), 1);
    const MiningJob left = stored.first();
    ASSERT_EQ(left.id, jobId);
    EXPECT_TRUE(left.successful && left.foundHash && !left.broadcastSuccessful && !left.broadcastError);

    // This process goes on where a real quit would end it: its broadcast is let finish,
    // and the next start finds the record as the quit left it, with the node down meanwhile.
    ASSERT_TRUE(waitUntil([&] { return MiningService::instance().broadcastingJobIds().isEmpty(); }, 20000));
    awaitTask(storeJobs({left}));
    DevnodeProcess next({"--difficulty", "3"});
    ASSERT_TRUE(next.waitForPort());
    pointNodeSettingsAt(next.port());

    MinerApp reopened(testAppContext());
    reopened.show();
    ASSERT_TRUE(waitUntil([&] { return reopened.home()->outcomeJobIds() == QStringList{jobId}; }));
    auto* line = findNamed<JobOutcomeLine>(reopened.home(), "outcomeLine_" + jobId);
    EXPECT_EQ(line->property("kind"), "unconfirmed");
    auto* reBroadcast = findNamed<QPushButton>(line, "reBroadcastButton");
    ASSERT_TRUE(reBroadcast->isVisible());
    click(reBroadcast);
    ASSERT_TRUE(next.waitForAcceptedTickets(1));
    ASSERT_TRUE(waitUntil([&] { return line->property("kind") == "accepted"; }));
    const MiningJob confirmed = awaitTask(storedJobs()).first();
    EXPECT_TRUE(confirmed.broadcastSuccessful);
    EXPECT_EQ(confirmed.broadcastHash, QString::fromStdString(next.acceptedTickets().first()["hash"]));
}

// The round add buttons of the home and of the identities stand at one place in the
// window, so moving between the screens does not shift them.
TEST_F(MainWindow, TheRoundAddButtonsStandAlikeInTheCorner)
{
    awaitTask(IdentityService::_instance().setAuthenticationEnabled(false));
    MinerApp window(testAppContext());
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto fromCorner = [&](const QWidget* button) {
        const QPoint bottomRight = button->mapTo(&window, QPoint(button->width(), button->height()));
        return QPoint(window.width() - bottomRight.x(), window.height() - bottomRight.y());
    };
    const auto* create = findNamed<QPushButton>(window.home(), "newJobButton");
    ASSERT_TRUE(create->isVisible());
    const QPoint home = fromCorner(create);
    window.home()->findChild<QAction*>("identityAction")->trigger();
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        add = window.findChild<QPushButton*>("addIdentityButton");
        return add && add->isVisible();
    }));
    EXPECT_EQ(fromCorner(add), home);
    EXPECT_EQ(add->size(), create->size());
}

TEST_F(MainWindow, FirstStartFitsTheScreen)
{
    MinerApp window(testAppContext());
    const QRect available = window.screen()->availableGeometry();
    EXPECT_EQ(window.width(), std::min(1280, available.width() * 9 / 10));
    EXPECT_EQ(window.height(), std::min(800, available.height() * 9 / 10));
    EXPECT_LE(window.frameGeometry().height(), available.height());
}
