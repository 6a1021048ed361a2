// Renders what a user sees into the build folder (screenshots/), for people to look at.
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/mining_card.h"

#include <QDir>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(QUORIX_SCREENSHOT_DIR));
    return QStringLiteral(QUORIX_SCREENSHOT_DIR "/%1.png").arg(name);
}

void saveAndCheck(QWidget* widget, const QString& name)
{
    QTest::qWait(50); // let pending layout requests settle, as a shown window does
    const QString path = screenshotPath(name);
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    const QImage image(path);
    EXPECT_EQ(image.size(), widget->size()) << path.toStdString();
}

} // namespace

TEST(Screenshots, HomeWithTwoRunningJobsAndTheCreateDialog)
{
    PreferencesStore::instance().remove("mining_jobs");
    DevnodeProcess node;
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port(), false, {}, {}, 2);

    LogCapture log;
    MinerApp window;
    window.resize(1280, 800);
    window.show();
    MinerAppHome* home = window.home();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    const QString owner(40, u'b');
    home->createJob("0x" + QString(64, u'0'), QString(40, u'a'), owner, 812345, "1", 65, 0, 40'000'000);
    home->createJob("0x" + QString(63, u'0') + "1", QString(40, u'a'), owner, 812345, "0", 65, 5'000'000, 2147483647);
    // Until every card has had a progress report, the figures read zero.
    ASSERT_TRUE(waitUntil([&] {
        const auto cards = home->findChildren<MiningCard*>();
        return cards.size() == 2 && std::all_of(cards.cbegin(), cards.cend(), [](MiningCard* c) {
                   return c->inputs().hashRate > 0 && c->inputs().workerDetails.size() == 2;
               });
    }, 15000));
    saveAndCheck(&window, "home-1280x800");
    window.resize(600, 800);
    saveAndCheck(&window, "home-600x800");

    window.resize(1280, 800);
    click(findNamed<QPushButton>(home, "newJobButton"));
    CreateMiningJobDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<CreateMiningJobDialog*>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    saveAndCheck(dialog, "create-dialog");
    click(findNamed<QPushButton>(dialog, "createButton")); // shows what a user sees on mistakes
    saveAndCheck(dialog, "create-dialog-errors");
    dialog->reject();
    MiningService::instance().dispose();
    EXPECT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
}
