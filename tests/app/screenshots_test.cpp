// Renders what a user sees into the build folder (screenshots/), for people to look at;
// the xcb run adds "-xcb" to each name and shows the window manager's frame too.
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/identity_file.h"
#include "platform/preferences_store.h"
#include "services/identity_service.h"
#include "services/mining_service.h"
#include "support/test_app_context.h"
#include "support/stored_jobs.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "widgets/labeled_field.h"
#include "ui/format.h"
#include "utils/rate_meter.h"
#include "utils/ticket_odds.h"
#include "screens/history_screen.h"
#include "screens/identity_screen.h"
#include "screens/settings_screen.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/identity_card.h"
#include "widgets/mining_job_details.h"
#include "widgets/message_line.h"
#include "widgets/mining_card.h"
#include "widgets/snackbar.h"
#include "widgets/warning_banner.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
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
    if (!onRealDisplay() || !widget->isWindow())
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
    awaitTask(storeJobs({}));
    DevnodeProcess node;
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port(), false, {}, {}, 2);
    awaitTask(IdentityService::_instance().addIdentity("Main wallet"));

    LogCapture log;
    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MinerAppHome* home = window.home();
    ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
    // Empty, with the round button holding the focus: its ring follows its shape.
    ASSERT_TRUE(takesTheKeyboard(&window));
    findNamed<QPushButton>(home, "newJobButton")->setFocus();
    saveAndCheck(&window, "home-empty");
    window.resize(480, 800);
    saveAndCheck(&window, "home-empty-480x800");
    window.resize(1280, 800);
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
                   return c->inputs().row.figures.hashRate > 0 && c->inputs().row.figures.workers.size() == 2;
               });
    }, 15000));
    MiningCard* second = home->findChildren<MiningCard*>().last();
    click(findNamed<QToolButton>(second, "pauseResumeButton"));
    ASSERT_TRUE(waitUntil([&] { return second->inputs().row.paused; }));
    findNamed<QScrollArea>(home, "jobList")->verticalScrollBar()->setValue(0);
    saveAndCheck(&window, "home-1280x800");
    window.resize(480, 800);
    saveAndCheck(&window, "home-480x800");

    window.resize(1280, 800);
    click(findNamed<QPushButton>(home, "newJobButton"));
    CreateMiningJobDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<CreateMiningJobDialog*>()) != nullptr; }));
    // Pre-filled from the node and the identity.
    ASSERT_TRUE(waitUntil([&] {
        return dialog->isVisible() && !findNamed<QLineEdit>(dialog, "leaderField")->text().isEmpty()
            && findNamed<QLineEdit>(dialog, "rewardAddressField")->isReadOnly()
            && findNamed<QLabel>(dialog, "coinBadge")->text() != "Loading..."
            && findNamed<QPushButton>(dialog, "fetchLeaderButton")->isEnabled();
    }));
    findNamed<QComboBox>(dialog, "rewardTypeCombo")->setCurrentIndex(1);
    saveAndCheck(dialog, "create-dialog");
    findNamed<QLineEdit>(dialog, "hashField")->setText("0x12");
    findNamed<QLineEdit>(dialog, "leaderField")->clear();
    findNamed<QLineEdit>(dialog, "difficultyField")->setText("5");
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

TEST(Screenshots, UnreadableStoredJobs)
{
    PreferencesStore::instance().setString("mining_jobs", R"([{"id": "1700000000000", "height": 1000.0}])");
    LogCapture log;
    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* warning = findNamed<WarningBanner>(window.home(), "storageWarning");
    ASSERT_TRUE(waitUntil([&] { return warning->isVisible(); }));
    saveAndCheck(&window, "home-unreadable-jobs");
    window.resize(480, 800);
    saveAndCheck(&window, "home-unreadable-jobs-480x800");
    click(findNamed<QPushButton>(warning, "warningAction"));
    ASSERT_TRUE(waitUntil([&] { return !warning->isVisible() && Snackbar::of(window.home())->isVisible(); }));
    saveAndCheck(&window, "home-jobs-set-aside");
    MiningService::instance().dispose();
}

// Identities that cannot be read, told in place of the list; and the create dialog while
// the gate keeps them closed.
TEST(Screenshots, IdentitiesThatCannotBeReadOrAreLocked)
{
    IdentityService& identities = IdentityService::_instance();
    awaitTask(identities.importIdentity("Cold storage", QString(40, 'c')));
    QFile file(IdentityFile::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"id": "1700000000000", "name": "Broken"}])");
    file.close();
    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.home()->findChild<QAction*>("identityAction")->trigger();
    IdentityScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = window.findChild<IdentityScreen*>();
        return screen && screen->isVisible() && screen->view() == IdentityScreen::View::Problem;
    }));
    saveAndCheck(&window, "identities-unreadable");
    window.resize(480, 800);
    saveAndCheck(&window, "identities-unreadable-480x800");
    window.resize(1280, 800);
    click(findNamed<QPushButton>(screen, "problemSecondaryButton"));
    ASSERT_TRUE(waitUntil([&] { return screen->view() == IdentityScreen::View::Empty; }));
    findNamed<QPushButton>(screen, "addIdentityButton")->setFocus();
    saveAndCheck(&window, "identities-empty");
    findNamed<QAction>(screen, "backAction")->trigger();

    awaitTask(identities.importIdentity("Cold storage", QString(40, 'c')));
    ASSERT_TRUE(awaitTask(identities.setPassword("screenshot")));
    awaitTask(identities.setAuthenticationEnabled(true));
    auto* create = new CreateMiningJobDialog([](QString, QString, QString, qint64, QString, qint64, qint64, qint64) {},
                                             &window);
    create->open();
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(create, "unlockIdentitiesButton")->isVisible(); }));
    click(findNamed<QPushButton>(create, "createButton"));
    saveAndCheck(create, "create-job-identities-locked");
    create->reject();
    MiningService::instance().dispose();
}

// The history with its panel open, over jobs in every state, and one details card.
TEST(Screenshots, HistoryAndJobDetails)
{
    awaitTask(storeJobs({}));
    const auto at = [](qint64 second) { return LocalDateTime::fromMicrosecondsSinceEpoch((1'797'300'000 + second) * 1'000'000); };
    const MiningJob base{.id = "1797300000000", .content = "0x" + QString(60, u'0') + "beef",
                         .leader = "7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90", .owner = "3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c",
                         .height = 812345, .rewardType = "1", .difficulty = 6, .startNonce = 0,
                         .endNonce = 40'000'000, .startTime = at(0), .lastTriedNonce = 1'250'000,
                         .miningMs = 754'250}; // stopped by the user: continuable
    MiningJob found = base;
    found.id = "1797300100000";
    found.startTime = at(100);
    found.endTime = LocalDateTime::fromMicrosecondsSinceEpoch(at(100).microsecondsSinceEpoch() + 3'723'500'000);

    found.completed = found.successful = found.broadcastSuccessful = true;
    found.foundNonce = 15'956'292;
    found.foundHash = "000000b5d4ca" + QString(52, u'7');
    found.broadcastHash = found.foundHash;
    found.difficulty = 7;
    MiningJob refused = found;
    refused.id = "1797300200000";
    refused.startTime = at(200);
    refused.broadcastSuccessful = false;
    refused.broadcastHash.reset();
    refused.broadcastError = "Exception: Failed to execute broadcastsupportticket: 500";
    MiningJob failed = base;
    failed.id = "1797300300000";
    failed.startTime = at(300);
    failed.endTime = at(301);
    failed.completed = true;
    failed.difficulty = 9;
    failed.error = "Exception: Invalid hexadecimal text: odd number of digits (3)";
    MiningJob open = base;
    open.id = "1797300400000";
    open.startTime = at(400);
    open.endNonce = MiningJob::kOpenEndNonce;
    awaitTask(storeJobs({base, found, refused, failed, open}));

    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.home()->findChild<QAction*>("historyAction")->trigger();
    HistoryScreen* history = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        history = window.findChild<HistoryScreen*>();
        return history && !history->isLoading() && history->jobs().size() == 5;
    }));
    click(findNamed<QToolButton>(history, "expandButton"));
    ASSERT_TRUE(waitUntil([&] { return findNamed<QWidget>(history, "difficultyRow")->isVisible(); }));
    saveAndCheck(&window, "history-1280x800");
    window.resize(600, 800);
    saveAndCheck(&window, "history-600x800");
    MiningJobDetails* card = nullptr;
    for (MiningJobDetails* each : history->findChildren<MiningJobDetails*>()) {
        if (each->job().id == refused.id)
            card = each;
    }
    ASSERT_NE(card, nullptr);
    saveAndCheck(card, "job-details");
    for (MiningJobDetails* each : history->findChildren<MiningJobDetails*>()) {
        if (each->job().id == base.id)
            card = each;
    }
    EXPECT_EQ(labelText(card, "statusValue"), "Stopped");
    saveAndCheck(card, "job-details-stopped");
    for (MiningJobDetails* each : history->findChildren<MiningJobDetails*>()) {
        if (each->job().id == open.id)
            card = each;
    }
    EXPECT_EQ(labelText(card, "nonceRangeValue"), "from 0, until found");
    saveAndCheck(card, "job-details-open-ended");
}

// The first start after a crash: a job that was mining waits to be continued, and a
// ticket whose broadcast was cut off is offered again.
TEST(Screenshots, StartAfterACrash)
{
    const LocalDateTime start = LocalDateTime::fromMicrosecondsSinceEpoch(1'797'300'000'000'000);
    const MiningJob cut{.id = "1797300000000", .content = "0x" + QString(60, u'0') + "beef",
                        .leader = "7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90",
                        .owner = "3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c", .height = 812345, .rewardType = "1",
                        .difficulty = 8, .startNonce = 0, .endNonce = 40'000'000, .startTime = start,
                        .lastTriedNonce = 1'250'000, .workerLastNonces = {{0, 1'250'000}, {1, 1'259'000}}};
    MiningJob unanswered = cut;
    unanswered.id = "1797300100000";
    unanswered.completed = unanswered.successful = true;
    unanswered.endTime = start;
    unanswered.foundNonce = 15'956'292;
    unanswered.foundHash = "000000b5d4ca" + QString(52, u'7');
    awaitTask(storeJobs({cut, unanswered}));
    PreferencesStore::instance().setTextList("interrupted_jobs", {cut.id}); // left by the crash
    PreferencesStore::instance().setBool("auto_start_jobs", false);
    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] {
        return findNamed<QLabel>(window.home(), "interruptedHint")->isVisible()
            && window.home()->outcomeJobIds() == QStringList{unanswered.id};
    }));
    saveAndCheck(&window, "home-after-a-crash");
    PreferencesStore::instance().remove("interrupted_jobs");
}

TEST(Screenshots, Identities)
{
    QTemporaryDir folder;
    QFile book(folder.filePath("profiles.json"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    const QString cold = "751e76e8199196d454941c45d1b3a323f1433bd6";
    book.write(QStringLiteral(R"({"%1": {"rps": 41000000, "balance": 1250, "height": 7200, "generatedRPs": 2000000,
                                        "ownedProfilesNo": 1, "owner": "%1"}})")
                   .arg(cold)
                   .toUtf8());
    book.close();
    DevnodeProcess node({"--profiles", book.fileName(), "--height", "9000"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    pointNodeSettingsAt(node.port());
    IdentityService& identities = IdentityService::_instance();
    const Identity main = awaitTask(identities.addIdentity("Main wallet"));
    awaitTask(identities.importIdentity("Cold storage", cold));
    awaitTask(identities.addIdentity("Mining rewards"));
    ASSERT_TRUE(awaitTask(identities.setPassword("screenshot")));
    awaitTask(identities.setAuthenticationEnabled(true));

    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto openScreen = [&](IdentityScreen::View view) {
        window.home()->findChild<QAction*>("identityAction")->trigger();
        IdentityScreen* screen = nullptr;
        waitUntil([&] {
            screen = window.findChild<IdentityScreen*>();
            return screen && screen->isVisible() && screen->view() == view;
        });
        return screen;
    };
    IdentityScreen* screen = openScreen(IdentityScreen::View::Authentication);
    ASSERT_NE(screen, nullptr);
    QDialog* password = nullptr; // asked for at once
    ASSERT_TRUE(waitUntil([&] { return (password = screen->findChild<QDialog*>("passwordDialog")) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(password));
    QTest::keyClicks(findNamed<QLineEdit>(password, "passwordField"), "not it");
    saveAndCheck(password, "identity-password");
    password->reject();
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(screen, "authenticateButton")->isEnabled(); }));
    QTest::qWait(3500); // the refusal's message fades first
    saveAndCheck(&window, "identities-auth");
    findNamed<QAction>(screen, "backAction")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(awaitTask(identities.verifyPassword("screenshot"))); // as the screens do before the gate goes
    awaitTask(identities.setAuthenticationEnabled(false));
    screen = openScreen(IdentityScreen::View::List);
    ASSERT_NE(screen, nullptr);
    findNamed<QAction>(screen, "updateAllAction")->trigger();
    ASSERT_TRUE(waitUntil([&] { return screen->identities()[1].hasLoadedProfileInfo; }));
    QTest::qWait(2200);
    saveAndCheck(&window, "identities-1280x800");
    window.resize(560, 800);
    saveAndCheck(&window, "identities-560x800");
    window.resize(1280, 800);

    IdentityCard* mainCard = nullptr;
    for (IdentityCard* card : screen->findChildren<IdentityCard*>())
        if (!card->isHidden() && card->identity().id == main.id)
            mainCard = card;
    ASSERT_NE(mainCard, nullptr);
    for (QToolButton* button : mainCard->findChildren<QToolButton*>("exportButton"))
        if (button->isVisibleTo(mainCard))
            click(button);
    QDialog* exportDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (exportDialog = screen->findChild<QDialog*>("exportIdentityDialog")) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(exportDialog));
    saveAndCheck(exportDialog, "identity-export");
    exportDialog->reject();

    findNamed<QAction>(screen, "importJsonAction")->trigger();
    QDialog* importDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (importDialog = screen->findChild<QDialog*>("jsonImportDialog")) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(importDialog));
    saveAndCheck(importDialog, "identity-json-import");
    importDialog->reject();
}

TEST(Screenshots, Settings)
{
    awaitTask(NodeSettings{.host = "127.0.0.1", .port = 18400, .username = "miner", .password = "hunter2",
                           .useSsl = false, .cpuCores = 1, .autoStartJobs = true}
                  .save());
    ASSERT_TRUE(awaitTask(IdentityService::_instance().setPassword("screenshot")));
    awaitTask(IdentityService::_instance().setAuthenticationEnabled(true));
    MinerApp window(testAppContext());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.home()->findChild<QAction*>("settingsAction")->trigger();
    SettingsScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = window.findChild<SettingsScreen*>();
        return page && !page->isLoading() && findNamed<QWidget>(page, "changePasswordButton")->isVisible();
    }));
    saveAndCheck(&window, "settings-1280x800");
    window.resize(600, 800);
    saveAndCheck(&window, "settings-600x800");
    // Further down: the security card and the rest.
    auto* scroll = findNamed<QScrollArea>(page, "settingsScroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveAndCheck(&window, "settings-600x800-end");
    window.resize(480, 800);
    scroll->verticalScrollBar()->setValue(0);
    saveAndCheck(&window, "settings-480x800");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveAndCheck(&window, "settings-480x800-end");
    window.resize(1280, 800);

    // A wrong current password: the dialog says so in its own line, above its buttons.
    click(findNamed<QPushButton>(page, "changePasswordButton"));
    QDialog* verify = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (verify = shownWindow<QDialog>("verifyCurrentPasswordDialog")) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(verify));
    retype(verify, "passwordField", "not it");
    click(findNamed<QPushButton>(verify, "verifyButton"));
    ASSERT_TRUE(waitUntil([&] { return MessageLine::of(verify)->isVisible(); }));
    saveAndCheck(verify, "settings-verify-password-wrong");
    verify->reject();

    // Leaving with a change: the question's title shows whole in the title bar.
    findNamed<LabeledField>(page, "hostField")->input()->setText("node.example");
    window.close();
    ConfirmationDialog* discard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        discard = window.findChild<ConfirmationDialog*>("discardChangesDialog");
        return discard && discard->isVisible();
    }));
    saveAndCheck(discard, "settings-discard-question");
    discard->reject();
}

// A card a quarter of an hour into a job, its figures from a meter fed the way the
// coordinator feeds it: one reading a second, the rate wandering around 600 KH/s.
TEST(Screenshots, MiningCardFigures)
{
    auto now = std::make_shared<qint64>(0);
    RateMeter meter([now] { return *now; });
    qint64 nonce = 0;
    for (int second = 1; second <= 15 * 60 + 5; ++second) {
        const qint64 attempts = 600'000 + (second % 7) * 9'000 - (second % 11) * 6'000 + (second / 120) * 1'500;
        meter.count(attempts);
        nonce += attempts;
        *now += 1000;
        meter.take();
    }
    MiningJob job{.id = "1797000000000", .content = "0x" + QString(62, u'0') + "7f", .leader = QString(40, u'a'),
                  .owner = QString(40, u'b'), .height = 812345, .rewardType = "1", .difficulty = 8,
                  .startNonce = 0, .endNonce = 2'000'000'000, .startTime = LocalDateTime::now()};
    job.lastHashRate = meter.average(RateMeter::kMinuteMs);
    const auto worker = [&](int id, double share) {
        const qint64 last = nonce - 10'000 * (1 - id);
        return JobProgress::Worker{.record = {.id = id, .jobId = job.id, .lastProcessedNonce = last,
                                              .currentBatchStart = last - last % 10'000,
                                              .currentBatchEnd = last - last % 10'000 + 9'999, .isActive = true,
                                              .lastUpdate = LocalDateTime::now(), .status = "mining",
                                              .hashRate = *meter.windows().short10s * share}};
    };
    const JobProgress figures{.jobId = job.id, .progress = double(nonce) / double(job.endNonce),
                              .hashRate = *meter.windows().short10s,
                              .remainingTime = double(job.endNonce - nonce) / *job.lastHashRate,
                              .currentNonce = nonce, .activeWorkers = 2,
                              .workers = {worker(0, 0.51), worker(1, 0.49)}, .rateWindows = meter.windows()};
    MiningCard card({.row = {.jobId = job.id, .figures = figures}, .job = job});
    card.resize(620, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(labelText(&card, "chanceStat"), Format::chance(TicketOdds::chanceWithin(8, job.endNonce - nonce)));
    saveAndCheck(&card, "mining-card-figures");
}

// A card in each state the mining policy puts it in, and the settings page's mining power.
TEST(Screenshots, MiningPower)
{
    const MiningJob job{.id = "1797000000001", .content = "0x" + QString(62, u'0') + "7f", .leader = QString(40, u'a'),
                        .owner = QString(40, u'b'), .height = 812345, .rewardType = "1", .difficulty = 8,
                        .startNonce = 0, .endNonce = 2'000'000'000, .startTime = LocalDateTime::now()};
    struct State {
        const char* name;
        bool fullSpeed;
        bool held;
        const char* line;
        double rate;
    };
    const State states[] = {
        {"gentle", false, false, "", 40'000},
        {"full", true, false, "Full speed", 46e6},
        {"on-battery", false, true, "Paused: on battery, goes on when plugged in", 0},
        {"outside-hours", false, true, "Paused outside mining hours: goes on at 22:00", 0},
        {"gentle-in-use", false, false, "Gentle while you use the computer: full speed after 2 min idle", 40'000},
    };
    for (const State& state : states) {
        const JobProgress figures{.jobId = job.id, .progress = 0.031, .hashRate = state.rate, .remainingTime = 5000,
                                  .currentNonce = 62'000'000, .activeWorkers = 4, .isPolicyPaused = state.held,
                                  .fullSpeed = state.fullSpeed, .policyLine = QString::fromLatin1(state.line)};
        MiningCard card({.row = {.jobId = job.id, .figures = figures}, .job = job});
        card.resize(620, card.sizeHint().height());
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        EXPECT_EQ(findNamed<QLabel>(&card, "policyLine")->isVisible(), *state.line != 0) << state.name;
        saveAndCheck(&card, QStringLiteral("mining-card-%1").arg(QString::fromLatin1(state.name)));
    }

    MinerApp window(testAppContext());
    window.resize(1280, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.home()->findChild<QAction*>("settingsAction")->trigger();
    SettingsScreen* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<SettingsScreen*>()) && !page->isLoading(); }));
    click(findNamed<QAbstractButton>(page, "powerWhenIdle"));
    auto* scroll = findNamed<QScrollArea>(page, "settingsScroll");
    scroll->ensureWidgetVisible(findNamed<QWidget>(page, "miningPowerPanel"), 0, 0);
    saveAndCheck(&window, "settings-mining-power");
}
