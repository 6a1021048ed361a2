// Mining in the system tray: with background mining on, a closed window keeps the jobs
// mining behind the tray icon, whose menu pauses, resumes, shows and quits.
#include "app/app_tray.h"
#include "app/command_line.h"
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "services/window_state.h"
#include "support/test_app_context.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/stored_jobs.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "ui/icons.h"
#include "utils/worker_isolate.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Offscreen there is no tray: this one stands in for the desktop's, and its menu is
// chosen from directly. On the X display the tray (trayer) is real.
class StandInTray : public AppTray {
public:
    bool isAvailable() const override { return !onRealDisplay() || AppTray::isAvailable(); }
};

class Tray : public ::testing::Test {
protected:
    void SetUp() override
    {
        awaitTask(storeJobs({}));
        for (const char* key : {"window_geometry", "interrupted_jobs", "tray_hint_shown"})
            PreferencesStore::instance().remove(QString::fromLatin1(key));
        ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
        pointNodeSettingsAt(node.port());
        if (onRealDisplay() && !tray.AppTray::isAvailable())
            GTEST_SKIP() << "this display has no system tray";
        QApplication::setWindowIcon(Icons::application());
        window = std::make_unique<MinerApp>(testAppContext());
        window->attachTray(&tray);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    }
    void TearDown() override
    {
        window.reset();
        waitUntil([] { return WorkerIsolate::liveCount() == 0; });
        QApplication::setQuitOnLastWindowClosed(true);
    }

    QString startJob()
    {
        window->home()->createJob("0x" + QString(64, u'0'), QString(40, u'a'), QString(40, u'b'), 1000, "1", 65, 0,
                                  100'000'000);
        return window->home()->shownJobIds().value(0);
    }
    qint64 storedNonce(const QString& jobId)
    {
        for (const MiningJob& job : awaitTask(storedJobs()))
            if (job.id == jobId)
                return job.lastTriedNonce;
        return -1;
    }
    QAction* action(const QString& name) { return tray.menu()->findChild<QAction*>(name); }

    // As the user does: on the X display a right click on the icon opens the menu,
    // which is taken as a picture, and a left click picks the entry.
    bool choose(const QString& name, const QString& screenshot = {})
    {
        QAction* chosen = action(name);
        if (!chosen || !chosen->isEnabled())
            return false;
        if (!onRealDisplay()) {
            chosen->trigger();
            return true;
        }
        const QRect icon = trayIconGeometry();
        if (icon.isEmpty() || !clickAt(icon.center(), 3) || !waitUntil([&] { return tray.menu()->isVisible(); }))
            return false;
        QTest::qWait(300);
        if (!screenshot.isEmpty())
            saveScreen(screenshot, icon.united(tray.menu()->geometry()).adjusted(-200, -10, 10, 60));
        const QRect entry = tray.menu()->actionGeometry(chosen);
        return clickAt(tray.menu()->mapToGlobal(entry.center()), 1);
    }
    // Until the tray has taken the icon in, it stands in the screen's corner; the tray
    // is in the top right one.
    QRect trayIconGeometry()
    {
        const auto* icon = tray.findChild<QSystemTrayIcon*>();
        QRect geometry;
        waitUntil([&] { return icon && (geometry = icon->geometry()).x() > 0 && !geometry.isEmpty(); });
        return geometry;
    }
    static bool clickAt(QPoint global, int button)
    {
        const bool sent = runXdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click",
                                      QString::number(button)});
        QTest::qWait(150);
        return sent;
    }
    static void saveScreen(const QString& name, const QRect& area)
    {
        QDir().mkpath(QStringLiteral(QUORIX_SCREENSHOT_DIR));
        const QString path = QStringLiteral(QUORIX_SCREENSHOT_DIR "/%1-xcb.png").arg(name);
        const QRect shot = area.intersected(QGuiApplication::primaryScreen()->geometry());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height()).save(path))
            << path.toStdString();
    }
    ConfirmationDialog* quitQuestion()
    {
        ConfirmationDialog* shown = nullptr;
        waitUntil([&] {
            shown = window->findChild<ConfirmationDialog*>("quitConfirmDialog");
            return shown && shown->isVisible();
        });
        return shown && takesTheKeyboard(shown) ? shown : nullptr;
    }

    DevnodeProcess node;
    LogCapture log;
    StandInTray tray;
    std::unique_ptr<MinerApp> window;
};

} // namespace

TEST_F(Tray, ClosedWindowKeepsMiningInTheTrayUntilQuitFromItsMenuAsks)
{
    const QString jobId = startJob();
    ASSERT_TRUE(waitUntil([&] { return window->home()->isBackgroundServiceRunning(); }));
    ASSERT_TRUE(waitUntil([&] { return tray.isShown(); }));
    ASSERT_TRUE(waitUntil([&] { return tray.toolTip().contains("1 job mining at"); }, 10000))
        << tray.toolTip().toStdString();

    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isInTray());
    EXPECT_EQ(window->findChild<ConfirmationDialog*>("quitConfirmDialog"), nullptr) << "asked instead of going to the tray";
    EXPECT_TRUE(WindowState::trayHintShown()) << "the one-time message was not shown";
    // The job mines on: its stored nonce moves between two saves.
    ASSERT_TRUE(waitUntil([&] { return storedNonce(jobId) > 0; }, 15'000));
    const qint64 first = storedNonce(jobId);
    EXPECT_TRUE(waitUntil([&] { return storedNonce(jobId) > first; }, 15'000)) << "mining stopped with the window";
    EXPECT_EQ(window->home()->shownJobIds(), QStringList{jobId});

    ASSERT_TRUE(choose("trayQuitAction", "tray-menu"));
    QPointer<ConfirmationDialog> question = quitQuestion();
    ASSERT_NE(question, nullptr) << "quit without asking";
    EXPECT_TRUE(window->isVisible()) << "the question stands over the window";
    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->isInTray());
    window.reset();
    ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; })) << "quitting left the job mining";
    const QList<MiningJob> stored = awaitTask(storedJobs());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored.first().completed) << "quitting ended the job";
}

TEST_F(Tray, MenuPausesResumesAndShowsAndACancelledQuitGoesBackToTheWindow)
{
    const QString jobId = startJob();
    ASSERT_TRUE(waitUntil([&] { return tray.isShown(); }));
    EXPECT_FALSE(action("trayResumeAllAction")->isEnabled()) << "nothing is paused";

    ASSERT_TRUE(choose("trayPauseAllAction"));
    ASSERT_TRUE(waitUntil([&] { return window->home()->isPausedShown(jobId); }));
    EXPECT_TRUE(waitUntil([&] { return tray.toolTip().endsWith(": all jobs paused"); })) << tray.toolTip().toStdString();
    EXPECT_FALSE(action("trayPauseAllAction")->isEnabled());
    ASSERT_TRUE(choose("trayResumeAllAction"));
    ASSERT_TRUE(waitUntil([&] { return !window->home()->isPausedShown(jobId); }));

    window->close();
    ASSERT_TRUE(window->isInTray());
    ASSERT_TRUE(choose("trayShowAction"));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_FALSE(window->isInTray());

    // A quit called off from the tray leaves the window up, and closing it again goes
    // back to the tray.
    window->close();
    ASSERT_TRUE(choose("trayQuitAction"));
    QPointer<ConfirmationDialog> question = quitQuestion();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return")); // Cancel has the focus
    ASSERT_TRUE(waitUntil([&] { return !question; }));
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_TRUE(window->isInTray());
    EXPECT_EQ(window->home()->shownJobIds(), QStringList{jobId});
}

// Without background mining the window asks as it always did.
TEST_F(Tray, WithBackgroundMiningOffClosingAsks)
{
    startJob();
    ASSERT_TRUE(waitUntil([&] { return window->home()->isBackgroundServiceRunning(); }));
    click(findNamed<QPushButton>(window->home(), "backgroundButton"));
    ASSERT_TRUE(waitUntil([&] { return !window->home()->isBackgroundServiceRunning(); }));
    EXPECT_TRUE(waitUntil([&] { return !tray.isShown(); }));
    window->close();
    QPointer<ConfirmationDialog> question = quitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(window->isInTray());
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(waitUntil([&] { return !question; }));
}

// The tooltip says what the jobs do and, on a second line, why and until when.
TEST(TrayToolTip, TellsTheJobsAndThePolicysLine)
{
    const QString title = QString::fromLatin1(MinerApp::kTitle);
    struct Case {
        AppTray::Summary summary;
        QString expected;
    };
    const Case cases[] = {
        {{0, 0, 0.0, "Full speed"}, title + ": no jobs"},
        {{2, 0, 0.0, "Paused: on battery, goes on when plugged in"},
         title + ": all jobs paused\nPaused: on battery, goes on when plugged in"},
        {{1, 1, 20e6, "Full speed"}, title + ": 1 job mining at 20.00 MH/s\nFull speed"},
        {{2, 2, 20'000, {}}, title + ": 2 jobs mining at 20.00 KH/s"},
    };
    for (const Case& c : cases) {
        AppTray tray;
        tray.setSummary(c.summary);
        EXPECT_EQ(tray.toolTip().toStdString(), c.expected.toStdString());
    }
}

// The start at login: the window stays unseen and the icon is in the tray until clicked.
TEST_F(Tray, AStartMinimizedWaitsInTheTrayUntilItsIconIsClicked)
{
    window.reset();
    window = std::make_unique<MinerApp>(testAppContext());
    window->attachTray(&tray);
    window->startInTray();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isInTray());
    EXPECT_TRUE(tray.isShown() || !onRealDisplay()) << "no icon to bring it back with";
    emit tray.showRequested();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(window->isInTray());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST(CommandLineMinimized, IsAskedByItsOptionOnly)
{
    EXPECT_TRUE(CommandLine::startsMinimized({"quorix-miner", "--minimized"}));
    EXPECT_FALSE(CommandLine::startsMinimized({"quorix-miner"}));
    EXPECT_FALSE(CommandLine::startsMinimized({"--minimized"})) << "the program's own name is no option";
}
