// The miner without a mouse: every Tab stop shows where the focus is, and a user
// creates a job, continues one from the history, opens an identity's details and
// changes a setting with the keyboard alone. On the X display keys go through xdotool.
#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "models/node_settings.h"
#include "platform/preferences_store.h"
#include "screens/history_screen.h"
#include "screens/identity_screen.h"
#include "screens/settings_screen.h"
#include "services/identity_service.h"
#include "services/mining_service.h"
#include "support/test_app_context.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "support/stored_jobs.h"
#include "support/ui_test_helpers.h"
#include "ui/confirmation_dialog.h"
#include "utils/worker_isolate.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/identity_card.h"
#include "widgets/identity_details_dialog.h"
#include "widgets/labeled_field.h"
#include "widgets/mining_job_details.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kOwner = QString(40, 'a');
const QString kLeader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90");

MiningJob stoppedJob()
{
    return MiningJob{.id = "1700000000001", .content = "0x" + QString(62, u'0') + "cd", .leader = kLeader,
                     .owner = kOwner, .height = 1000, .rewardType = "1", .difficulty = 64, .startNonce = 0,
                     .endNonce = 100'000'000, .startTime = LocalDateTime::now(), .lastTriedNonce = 5'000};
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        awaitTask(storeJobs({stoppedJob()}));
        for (const char* key : {"window_geometry", "interrupted_jobs"})
            PreferencesStore::instance().remove(QString::fromLatin1(key));
        QFile book(folder.filePath("profiles.json"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(QStringLiteral(R"({"%1": {"rps": 30000000, "balance": 5, "height": 1000}})").arg(kOwner).toUtf8());
        book.close();
        node = std::make_unique<DevnodeProcess>(QStringList{"--profiles", book.fileName(), "--height", "1500"});
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
        awaitTask(IdentityService::_instance().importIdentity("Owner", kOwner));
        window = std::make_unique<MinerApp>(testAppContext());
        window->resize(1000, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(takesTheKeyboard(window.get()));
        ASSERT_TRUE(waitUntil([&] { return !log.lines().filter("Mining service initialized").isEmpty(); }));
        MiningService::instance().updateCpuCores(1);
    }
    void TearDown() override
    {
        window.reset();
        waitUntil([] { return WorkerIsolate::liveCount() == 0; });
    }

    template<typename T>
    T* focusedIn() const
    {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* found = qobject_cast<T*>(w))
                return found;
        return nullptr;
    }
    template<typename T>
    T* page() const
    {
        T* shown = nullptr;
        waitUntil([&] { return (shown = window->findChild<T*>()) && shown->isVisible(); });
        return shown;
    }
    static void saveShot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QUORIX_SCREENSHOT_DIR));
        const QString suffix = onRealDisplay() ? QStringLiteral("-xcb") : QString();
        const QString path = QStringLiteral(QUORIX_SCREENSHOT_DIR "/%1%2.png").arg(name, suffix);
        QTest::qWait(100);
        EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
    }

    QTemporaryDir folder;
    LogCapture log;
    std::unique_ptr<DevnodeProcess> node;
    std::unique_ptr<MinerApp> window;
};

// Every control that Tab reaches on a page looks different with the focus than
// without: the user can see where keys go.
void expectEveryTabStopVisible(QWidget* window, const QString& page)
{
    QList<QPointer<QWidget>> stops;
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
        QWidget* focused = QApplication::focusWidget();
        if (!focused || (!stops.isEmpty() && focused == stops.first()))
            break;
        if (!stops.contains(focused))
            stops.append(focused);
    }
    ASSERT_FALSE(stops.isEmpty()) << page.toStdString() << ": Tab reaches nothing";
    QStringList unseen;
    for (const QPointer<QWidget>& stop : stops) {
        if (!stop || !stop->isVisible())
            continue;
        // In view, as Tab brings it.
        for (QWidget* w = stop->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w))
                scroll->ensureWidgetVisible(stop);
        stop->clearFocus();
        QTest::qWait(20);
        const QImage without = window->grab().toImage();
        stop->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        if (window->grab().toImage() == without)
            unseen << QStringLiteral("%1 %2 \"%3\"").arg(stop->metaObject()->className(), stop->objectName(),
                                                           stop->toolTip());
    }
    EXPECT_TRUE(unseen.isEmpty()) << page.toStdString() << ": the focus does not show on\n  "
                                  << unseen.join("\n  ").toStdString();
}

} // namespace

TEST_F(Keyboard, EveryTabStopShowsWhereTheFocusIs)
{
    // A card on the home screen, with its buttons.
    window->home()->createJob("0x" + QString(64, u'0'), kLeader, kOwner, 1000, "1", 64, 0, 100'000'000);
    ASSERT_TRUE(waitUntil([&] { return !window->home()->shownJobIds().isEmpty(); }));
    expectEveryTabStopVisible(window.get(), "home");

    ASSERT_TRUE(pressKeys(Qt::Key_N, Qt::ControlModifier, "ctrl+n"));
    auto* create = shownWindow<CreateMiningJobDialog>("createMiningJobDialog");
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(takesTheKeyboard(create));
    expectEveryTabStopVisible(create, "create dialog");
    ASSERT_TRUE(pressKey(Qt::Key_Escape, "Escape"));
    ASSERT_TRUE(windowGone("createMiningJobDialog"));
    ASSERT_TRUE(takesTheKeyboard(window.get()));

    ASSERT_TRUE(pressKeys(Qt::Key_H, Qt::ControlModifier, "ctrl+h"));
    ASSERT_NE(page<HistoryScreen>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<MiningJobDetails*>().isEmpty(); }));
    expectEveryTabStopVisible(window.get(), "history");
    window->popToRoot();

    ASSERT_TRUE(pressKeys(Qt::Key_I, Qt::ControlModifier, "ctrl+i"));
    ASSERT_NE(page<IdentityScreen>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<IdentityCard*>().isEmpty(); }));
    expectEveryTabStopVisible(window.get(), "identities");
    window->popToRoot();

    ASSERT_TRUE(pressKeys(Qt::Key_Comma, Qt::ControlModifier, "ctrl+comma"));
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    expectEveryTabStopVisible(window.get(), "settings");
}

TEST_F(Keyboard, AUserGetsAroundWithoutTheMouse)
{
    // A new job: Ctrl+N, the fields in turn, Enter.
    ASSERT_TRUE(pressKeys(Qt::Key_N, Qt::ControlModifier, "ctrl+n"));
    auto* create = shownWindow<CreateMiningJobDialog>("createMiningJobDialog");
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(takesTheKeyboard(create));
    ASSERT_TRUE(tabToNamed("leaderField"));
    ASSERT_TRUE(pressKeys(Qt::Key_A, Qt::ControlModifier, "ctrl+a"));
    ASSERT_TRUE(typeText(kLeader));
    ASSERT_TRUE(tabToNamed("heightField"));
    ASSERT_TRUE(pressKeys(Qt::Key_A, Qt::ControlModifier, "ctrl+a"));
    ASSERT_TRUE(typeText("1000"));
    ASSERT_TRUE(tabToNamed("rewardAddressField"));
    ASSERT_TRUE(pressKeys(Qt::Key_A, Qt::ControlModifier, "ctrl+a"));
    ASSERT_TRUE(typeText(kOwner));
    ASSERT_TRUE(tabToNamed("difficultyField"));
    ASSERT_TRUE(pressKeys(Qt::Key_A, Qt::ControlModifier, "ctrl+a"));
    ASSERT_TRUE(typeText("64"));
    saveShot(create, "keyboard-create-dialog");
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    ASSERT_TRUE(windowGone("createMiningJobDialog"));
    ASSERT_TRUE(waitUntil([&] { return window->home()->shownJobIds().size() == 1; }));
    const QString created = window->home()->shownJobIds().first();
    ASSERT_TRUE(takesTheKeyboard(window.get()));

    // The history: Tab into the stopped job's details and continue it with Space, as a
    // button outside a dialog takes it.
    ASSERT_TRUE(pressKeys(Qt::Key_H, Qt::ControlModifier, "ctrl+h"));
    ASSERT_NE(page<HistoryScreen>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QPushButton*>("continueButton") != nullptr; }));
    ASSERT_TRUE(tabToNamed("continueButton"));
    ASSERT_NE(focusedIn<MiningJobDetails>(), nullptr);
    EXPECT_EQ(focusedIn<MiningJobDetails>()->job().id, stoppedJob().id);
    saveShot(window.get(), "keyboard-focus-history");
    ASSERT_TRUE(pressKey(Qt::Key_Space, "space"));
    ASSERT_TRUE(waitUntil([&] { return window->home()->shownJobIds().contains(stoppedJob().id); }));
    ASSERT_TRUE(waitUntil([&] { return window->home()->isVisible(); }));
    saveShot(window.get(), "keyboard-home");

    // Identities: F5 brings the profile, Tab reaches the card, Enter opens its details.
    ASSERT_TRUE(pressKeys(Qt::Key_I, Qt::ControlModifier, "ctrl+i"));
    ASSERT_NE(page<IdentityScreen>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<IdentityCard*>().isEmpty(); }));
    ASSERT_TRUE(pressKey(Qt::Key_F5, "F5"));
    ASSERT_TRUE(waitUntil([&] {
        const auto cards = window->findChildren<IdentityCard*>();
        return !cards.isEmpty() && cards.first()->identity().hasLoadedProfileInfo;
    }));
    ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<IdentityCard*>(w) != nullptr; }));
    saveShot(window.get(), "keyboard-focus-identity-card");
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    auto* details = shownWindow<IdentityDetailsDialog>("identityDetailsDialog");
    ASSERT_NE(details, nullptr) << "Enter did not open the card's details";
    ASSERT_TRUE(takesTheKeyboard(details));
    ASSERT_TRUE(pressKey(Qt::Key_Escape, "Escape"));
    ASSERT_TRUE(windowGone("identityDetailsDialog"));
    ASSERT_TRUE(takesTheKeyboard(window.get()));
    // Updating redraws the cards; the focus stays where the user was.
    ASSERT_TRUE(tabToNamed("updateButton"));
    const QPointer<IdentityCard> before = focusedIn<IdentityCard>();
    ASSERT_TRUE(pressKey(Qt::Key_Space, "space"));
    ASSERT_TRUE(waitUntil([&] { return !before; })) << "the card was not drawn again";
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "updateButton");
    EXPECT_NE(focusedIn<IdentityCard>(), nullptr);
    ASSERT_TRUE(pressKeys(Qt::Key_Left, Qt::AltModifier, "alt+Left"));
    ASSERT_TRUE(waitUntil([&] { return window->home()->isVisible(); }));

    // Settings: a new port, saved with Ctrl+S.
    ASSERT_TRUE(pressKeys(Qt::Key_Comma, Qt::ControlModifier, "ctrl+comma"));
    auto* settings = page<SettingsScreen>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
    QLineEdit* port = findNamed<LabeledField>(settings, "portField")->input();
    ASSERT_TRUE(tabTo([&](QWidget* w) { return w == port; }));
    ASSERT_TRUE(pressKeys(Qt::Key_A, Qt::ControlModifier, "ctrl+a"));
    ASSERT_TRUE(typeText("18555"));
    ASSERT_TRUE(pressKeys(Qt::Key_S, Qt::ControlModifier, "ctrl+s"));
    EXPECT_TRUE(waitUntil([] { return awaitTask(NodeSettings::load()).port == 18555; }));
    EXPECT_TRUE(waitUntil([&] { return !settings->hasUnsavedChanges(); }));

    // Ctrl+Q asks, as closing does, and Quit ends it all.
    ASSERT_TRUE(pressKeys(Qt::Key_Q, Qt::ControlModifier, "ctrl+q"));
    auto* question = shownWindow<ConfirmationDialog>("quitConfirmDialog");
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(takesTheKeyboard(question));
    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    ASSERT_TRUE(pressKey(Qt::Key_Return, "Return"));
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    window.reset();
    ASSERT_TRUE(waitUntil([] { return WorkerIsolate::liveCount() == 0; }));
    for (const MiningJob& job : awaitTask(storedJobs()))
        EXPECT_FALSE(job.completed) << job.id.toStdString() << ": quitting ended it";
    EXPECT_EQ(awaitTask(storedJobs()).size(), 2) << "the created job " << created.toStdString() << " and the continued one";
}
