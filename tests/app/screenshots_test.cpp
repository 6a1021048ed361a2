// Renders what a user sees into the build folder (screenshots/), for people to look at;
// the xcb run adds "-xcb" to each name and shows the window manager's frame too.
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/mining_card.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(QUORIX_SCREENSHOT_DIR));
    const QString suffix = onRealDisplay() ? QStringLiteral("-xcb") : QString();
    return QStringLiteral(QUORIX_SCREENSHOT_DIR "/%1%2.png").arg(name, suffix);
}

// On a real display the screen itself is taken, so frames and popups show as they are.
QPixmap capture(QWidget* widget)
{
    if (!onRealDisplay())
        return widget->grab();
    const QRect frame = widget->frameGeometry();
    return widget->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
}

void saveAndCheck(QWidget* widget, const QString& name)
{
    QTest::qWait(onRealDisplay() ? 300 : 50); // let layouts settle, and on X the frame and the paint
    const QString path = screenshotPath(name);
    ASSERT_TRUE(capture(widget).save(path)) << path.toStdString();
    const QImage image(path);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
}

} // namespace

TEST(Screenshots, HomeDialogsAndOutcomes)
{
    PreferencesStore::instance().remove("mining_jobs");
    DevnodeProcess node;
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port(), false, {}, {}, 2);

    LogCapture log;
    MinerApp window;
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MinerAppHome* home = window.home();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    const QString owner(40, u'b');
    const QString leader(40, u'a');
    // Two that end by themselves, to leave their outcome lines: a range used up, a failure.
    home->createJob("0x" + QString(64, u'0'), leader, owner, 812345, "0", 65, 0, 999);
    home->createJob("0x" + QString(64, u'0'), "abc", owner, 812345, "0", 65, 0, 999);
    home->createJob("0x" + QString(64, u'0'), leader, owner, 812345, "1", 65, 0, 40'000'000);
    home->createJob("0x" + QString(63, u'0') + "1", leader, owner, 812345, "0", 65, 5'000'000, 2147483647);
    ASSERT_TRUE(waitUntil([&] { return home->outcomeJobIds().size() == 2; }, 10000));
    // Until every card has had a progress report, the figures read zero.
    ASSERT_TRUE(waitUntil([&] {
        const auto cards = home->findChildren<MiningCard*>();
        return cards.size() == 2 && std::all_of(cards.cbegin(), cards.cend(), [](MiningCard* c) {
                   return c->inputs().hashRate > 0 && c->inputs().workerDetails.size() == 2;
               });
    }, 15000));
    MiningCard* second = home->findChildren<MiningCard*>().last();
    click(findNamed<QToolButton>(second, "pauseResumeButton"));
    ASSERT_TRUE(waitUntil([&] { return second->inputs().paused; }));
    findNamed<QScrollArea>(home, "jobList")->verticalScrollBar()->setValue(0);
    saveAndCheck(&window, "home-1280x800");
    window.resize(480, 800);
    saveAndCheck(&window, "home-480x800");

    window.resize(1280, 800);
    click(findNamed<QPushButton>(home, "newJobButton"));
    CreateMiningJobDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<CreateMiningJobDialog*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    saveAndCheck(dialog, "create-dialog");
    click(findNamed<QPushButton>(dialog, "createButton")); // shows what a user sees on mistakes
    saveAndCheck(dialog, "create-dialog-errors");
    if (onRealDisplay()) { // a popup is a window of its own: only the screen shows it
        auto* types = findNamed<QComboBox>(dialog, "rewardTypeCombo");
        types->showPopup();
        ASSERT_TRUE(waitUntil([&] { return types->view()->isVisible(); }));
        saveAndCheck(dialog, "create-dialog-dropdown");
        types->hidePopup();
    }
    dialog->reject();

    home->findChild<QAction*>("clearAllAction")->trigger();
    ConfirmationDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = home->findChild<ConfirmationDialog*>("clearConfirmDialog");
        return confirm && confirm->isVisible();
    }));
    saveAndCheck(confirm, "clear-confirm");
    confirm->reject();
    MiningService::instance().dispose();
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
}
