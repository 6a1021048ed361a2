// The settings page as the user drives it: validation, the preview, saving, leaving
// with unsaved changes, the password gate's flows, and a connection test against a
// real local node.
#include "screens/settings_screen.h"

#include "app/miner_app.h"
#include "app/miner_app_home.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "services/mining_service.h"
#include "support/test_app_context.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/failing_secure_store.h"
#include "support/ui_test_helpers.h"
#include "widgets/labeled_field.h"
#include "widgets/snackbar.h"
#include "widgets/switch_tile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

IdentityService& service()
{
    return IdentityService::_instance();
}

const NodeSettings kStored{.host = "10.1.2.3", .port = 8443, .username = "", .password = "", .useSsl = true,
                           .cpuCores = 1, .autoStartJobs = false};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(kStored.save()); }
    ~SettingsTest() override
    {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void open()
    {
        screen = std::make_unique<SettingsScreen>(testSettingsPower());
        screen->resize(900, 800);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        QTest::qWait(20); // the security settings, read alongside
    }
    LabeledField* field(const QString& name) const { return findNamed<LabeledField>(screen.get(), name); }
    void type(const QString& name, const QString& text) const
    {
        QLineEdit* input = field(name)->input();
        input->clear();
        QTest::keyClicks(input, text);
    }
    void flip(const QString& tile) const
    {
        click(findNamed<SwitchTile>(screen.get(), tile)->findChild<QAbstractButton*>("tileSwitch"));
    }
    bool isOn(const QString& tile) const { return findNamed<SwitchTile>(screen.get(), tile)->isChecked(); }
    void save() const { findNamed<QAction>(screen.get(), "saveAction")->trigger(); }
    QString preview() const { return labelText(screen.get(), "connectionPreview"); }

    template<typename T = QDialog>
    static T* dialog(const QString& name) { return shownWindow<T>(name); }
    static bool gone(const QString& name) { return windowGone(name); }
    static void fillIn(QWidget* dialog, const QString& name, const QString& text) { retype(dialog, name, text); }
    static void press(QWidget* dialog, const QString& button) { click(findNamed<QPushButton>(dialog, button)); }
    // The settings page of the window, opened as the app bar does, once loaded.
    static SettingsScreen* openSettings(MinerApp& window)
    {
        window.home()->findChild<QAction*>("settingsAction")->trigger();
        SettingsScreen* page = nullptr;
        waitUntil([&] { return (page = window.findChild<SettingsScreen*>()) && !page->isLoading(); });
        return page;
    }
    static ::testing::AssertionResult saysOn(QWidget* context, const QString& text)
    {
        if (waitUntil([&] { return shownMessage(context) == text; }))
            return ::testing::AssertionSuccess();
        const QWidget* focus = QApplication::focusWidget();
        return ::testing::AssertionFailure()
            << "the message reads \"" << shownMessage(context).toStdString() << "\"; focus on "
            << (focus ? focus->objectName().toStdString() : std::string("nothing")) << " in "
            << (focus ? focus->window()->objectName().toStdString() : std::string("-"));
    }
    ::testing::AssertionResult says(const QString& text) const { return saysOn(screen.get(), text); }

    std::unique_ptr<SettingsScreen> screen;
};

} // namespace

// At the narrowest window a tile's title and line under it show whole: wrapped onto
// more lines where they are too long for one.
TEST_F(SettingsTest, TileTextsShowWholeInANarrowWindow)
{
    open();
    screen->resize(480, 800);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    int checked = 0;
    for (const QLabel* label : screen->findChildren<QLabel*>()) {
        const QString role = label->property("role").toString();
        const bool tileText = label->objectName() == "tileSubtitle" || label->objectName() == "tileTitle"
                           || role == "tileSubtitle" || role == "tileTitle";
        if (!tileText || !label->isVisible() || label->text().isEmpty())
            continue;
        ++checked;
        const int room = label->contentsRect().width();
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        else
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room) << label->text().toStdString();
    }
    EXPECT_GT(checked, 0);
}

TEST_F(SettingsTest, PortAndHostAreCheckedBeforeAnythingIsStored)
{
    open();
    const struct {
        QString port;
        QString error;
    } cases[] = {
        {"0", "Please enter a valid port number (1-65535)"},
        {"65536", "Please enter a valid port number (1-65535)"},
        {"abc", "Please enter a valid port number (1-65535)"},
        {"", "Please enter port"},
        {"1", ""},
        {"65535", ""},
    };
    for (const auto& c : cases) {
        type("portField", c.port);
        save();
        EXPECT_EQ(field("portField")->error(), c.error) << c.port.toStdString();
        const NodeSettings stored = awaitTask(NodeSettings::load());
        EXPECT_EQ(stored.port, c.error.isEmpty() ? c.port.toInt() : stored.port) << c.port.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_NE(QString::number(stored.port), c.port);
        }
    }
    for (const char* blank : {"", "   "}) {
        type("hostField", blank);
        save();
        EXPECT_EQ(field("hostField")->error(), "Please enter host") << "\"" << blank << "\"";
        EXPECT_EQ(awaitTask(NodeSettings::load()).host, kStored.host);
    }
    // Spaces around a host are no part of it, as around the port.
    type("hostField", " node.example ");
    save();
    EXPECT_EQ(field("hostField")->error(), "");
    EXPECT_EQ(awaitTask(NodeSettings::load()).host, "node.example");
}

TEST_F(SettingsTest, PreviewMasksThePasswordAndFollowsSslAtOnce)
{
    const struct {
        QString user;
        QString password;
        QString preview;
    } cases[] = {
        {"alice", "correct horse battery", "https://alice:********@10.1.2.3:8443"},
        {"alice", "x", "https://alice:********@10.1.2.3:8443"},
        {"", "secret", "https://10.1.2.3:8443"},
        {"bob", "", "https://bob:@10.1.2.3:8443"},
    };
    for (const auto& c : cases) {
        NodeSettings stored = kStored;
        stored.username = c.user;
        stored.password = c.password;
        awaitTask(stored.save());
        open();
        EXPECT_EQ(preview(), c.preview);
        flip("sslTile");
        EXPECT_EQ(preview(), QString(c.preview).replace("https://", "http://")) << "at once, before saving";
        EXPECT_TRUE(awaitTask(NodeSettings::load()).useSsl) << "not stored until saved";
    }
}

// The preview shows what "Test connection" would ask: the fields as typed, before saving.
TEST_F(SettingsTest, PreviewFollowsTheFieldsAsTyped)
{
    open();
    const struct {
        const char* field;
        QString typed;
        QString preview;
    } steps[] = {
        {"hostField", " node.example ", "https://node.example:8443"},
        {"portField", "9000", "https://node.example:9000"},
        {"portField", "90x", "https://node.example:90x"},
        {"portField", " 9001 ", "https://node.example:9001"},
        {"usernameField", "alice", "https://alice:@node.example:9001"},
        {"passwordField", "secret", "https://alice:********@node.example:9001"},
        {"usernameField", "", "https://node.example:9001"},
    };
    for (const auto& step : steps) {
        type(step.field, step.typed);
        EXPECT_EQ(preview(), step.preview) << step.field << " \"" << step.typed.toStdString() << "\"";
    }
    EXPECT_EQ(awaitTask(NodeSettings::load()), kStored) << "nothing stored until saved";
}

TEST_F(SettingsTest, AConnectionTestResultGoesWhenAFieldChanges)
{
    DevnodeProcess node({"--height", "4321"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    open();
    const auto result = [&] { return labelText(screen.get(), "connectionTestResult"); };
    const auto tested = [&] {
        type("hostField", "127.0.0.1");
        type("portField", QString::number(node.port()));
        if (isOn("sslTile"))
            flip("sslTile");
        click(findNamed<QPushButton>(screen.get(), "testConnectionButton"));
        return waitUntil([&] { return result() == "Connected: height 4321"; });
    };
    const std::function<void()> edits[] = {
        [&] { QTest::keyClicks(field("hostField")->input(), "x"); },
        [&] { QTest::keyClick(field("portField")->input(), Qt::Key_Backspace); },
        [&] { QTest::keyClicks(field("usernameField")->input(), "u"); },
        [&] { QTest::keyClicks(field("passwordField")->input(), "p"); },
        [&] { flip("sslTile"); },
    };
    for (const auto& edit : edits) {
        ASSERT_TRUE(tested()) << result().toStdString();
        edit();
        EXPECT_EQ(result(), "");
    }
}

// Test is a button the keyboard reaches: pressing it leaves the focus on it, where the
// next Space tests again, not on a tile further down.
TEST_F(SettingsTest, TheFocusStaysOnTestConnection)
{
    DevnodeProcess node({"--height", "4321"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    open();
    ASSERT_TRUE(takesTheKeyboard(screen.get()));
    type("hostField", "127.0.0.1");
    type("portField", QString::number(node.port()));
    flip("sslTile");
    auto* test = findNamed<QPushButton>(screen.get(), "testConnectionButton");
    test->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pressKey(Qt::Key_Space, "space"));
    ASSERT_TRUE(waitUntil([&] { return labelText(screen.get(), "connectionTestResult") == "Connected: height 4321"; }));
    EXPECT_EQ(QApplication::focusWidget(), test)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

TEST_F(SettingsTest, SaveStoresEveryFieldAndTellsTheMiningService)
{
    open();
    EXPECT_FALSE(isOn("keepAwakeTile"));
    flip("keepAwakeTile");
    EXPECT_TRUE(screen->hasUnsavedChanges());
    type("hostField", "127.0.0.1");
    type("portField", "18555");
    type("usernameField", "miner");
    type("passwordField", "hunter2");
    flip("sslTile");
    flip("autoStartTile");
    const int max = NodeSettings::getMaxCpuCores();
    findNamed<QSlider>(screen.get(), "coresSlider")->setValue(max);
    EXPECT_EQ(labelText(screen.get(), "coresLabel"), QStringLiteral("CPU Cores for Mining: %1").arg(max));
    EXPECT_EQ(labelText(screen.get(), "maxCoresLabel"), QStringLiteral("Max: %1").arg(max));
    save();
    ASSERT_TRUE(says("Settings saved successfully"));
    const NodeSettings stored = awaitTask(NodeSettings::load());
    EXPECT_EQ(stored, (NodeSettings{.host = "127.0.0.1", .port = 18555, .username = "miner", .password = "hunter2",
                                    .useSsl = false, .cpuCores = max, .autoStartJobs = true,
                                    .keepAwakeWhileMining = true}));
    EXPECT_EQ(awaitTask(SecureStore::instance().read("node_password")), "hunter2");
    EXPECT_EQ(MiningService::instance().cpuCores(), max);
    EXPECT_TRUE(MiningService::instance().keepsAwake());
    EXPECT_FALSE(screen->hasUnsavedChanges());
}

// Settings the preferences cannot write (a full disk; here the document's place taken by
// a folder) say so and are kept in use: the password reaches the keyring, leaving does
// not ask to discard them, and the next write that works stores them.
TEST_F(SettingsTest, SettingsThatCannotBeWrittenAreToldAndKeptInUse)
{
    open();
    type("hostField", "127.0.0.9");
    type("passwordField", "hunter3");
    PreferencesStore& preferences = PreferencesStore::instance();
    const QString path = preferences.fileName();
    ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
    save();
    ASSERT_TRUE(says("Error saving settings: " + path + " was not changed: Is a directory. The settings are in use "
                     "meanwhile and saved with the next change."));
    EXPECT_FALSE(screen->hasUnsavedChanges()) << "leaving would ask to discard what is in use";
    EXPECT_EQ(awaitTask(NodeSettings::load()).host, "127.0.0.9");
    EXPECT_EQ(awaitTask(SecureStore::instance().read("node_password")), "hunter3") << "the password was dropped";

    ASSERT_TRUE(QDir().rmdir(path));
    preferences.writeAgain();
    ASSERT_TRUE(waitForPreferenceWrites());
    EXPECT_EQ(PreferencesStore(path).getString("node_host"), "127.0.0.9");
}

TEST_F(SettingsTest, LeavingWithUnsavedChangesAsksAndDiscardingKeepsTheStoredValues)
{
    MinerApp window(testAppContext());
    window.resize(1000, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SettingsScreen* page = openSettings(window);
    ASSERT_NE(page, nullptr);
    auto* slider = findNamed<QSlider>(page, "coresSlider");
    if (slider->maximum() > 1)
        slider->setValue(slider->maximum());
    click(findNamed<SwitchTile>(page, "sslTile")->findChild<QAbstractButton*>("tileSwitch"));
    ASSERT_TRUE(page->hasUnsavedChanges());

    findNamed<QAction>(page, "backAction")->trigger();
    QDialog* ask = dialog("discardChangesDialog");
    ASSERT_NE(ask, nullptr);
    press(ask, "cancelButton");
    EXPECT_TRUE(gone("discardChangesDialog"));
    EXPECT_TRUE(page->isVisible()) << "keep editing";

    findNamed<QAction>(page, "backAction")->trigger();
    ask = dialog("discardChangesDialog");
    ASSERT_NE(ask, nullptr);
    press(ask, "confirmButton");
    EXPECT_TRUE(waitUntil([&] { return window.home()->isVisible(); }));
    EXPECT_EQ(awaitTask(NodeSettings::load()), kStored);

    // Nothing changed: leaving asks nothing.
    page = openSettings(window);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(findNamed<QSlider>(page, "coresSlider")->value(), kStored.cpuCores);
    findNamed<QAction>(page, "backAction")->trigger();
    EXPECT_TRUE(waitUntil([&] { return window.home()->isVisible(); }));
}

TEST_F(SettingsTest, ClosingTheWindowWithUnsavedChangesAsksTheSameQuestion)
{
    MinerApp window(testAppContext());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SettingsScreen* page = openSettings(window);
    ASSERT_NE(page, nullptr);
    click(findNamed<SwitchTile>(page, "sslTile")->findChild<QAbstractButton*>("tileSwitch"));

    window.close();
    QDialog* ask = dialog("discardChangesDialog");
    ASSERT_NE(ask, nullptr) << "closed without asking";
    EXPECT_EQ(ask->windowTitle(), "Discard unsaved changes?");
    press(ask, "cancelButton");
    EXPECT_TRUE(gone("discardChangesDialog"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(page->isVisible()) << "keep editing";

    window.close();
    ask = dialog("discardChangesDialog");
    ASSERT_NE(ask, nullptr);
    press(ask, "confirmButton");
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); })) << "discarding did not go on to close";
    EXPECT_EQ(awaitTask(NodeSettings::load()), kStored);
}

// The desktop has no biometrics: turning the gate on from a fresh installation (stored
// method "biometric") sets a password instead of failing.
TEST_F(SettingsTest, FreshInstallationTurnsTheGateOnWithAPassword)
{
    open();
    EXPECT_FALSE(isOn("authTile"));
    EXPECT_EQ(findNamed<SwitchTile>(screen.get(), "fingerprintTile")->subtitle()->text(),
              "Fingerprint not available on this device");
    EXPECT_FALSE(findNamed<SwitchTile>(screen.get(), "fingerprintTile")->findChild<QAbstractButton*>("tileSwitch")->isEnabled());
    flip("authTile");
    QDialog* set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    fillIn(set, "newPasswordField", "guard");
    fillIn(set, "confirmPasswordField", "guard");
    press(set, "saveButton");
    ASSERT_TRUE(says("Authentication enabled"));
    EXPECT_TRUE(isOn("authTile"));
    EXPECT_TRUE(isOn("passwordTile"));
    EXPECT_TRUE(awaitTask(service().isAuthenticationEnabled()));
    EXPECT_EQ(awaitTask(service().getAuthMethod()), "password");
}

TEST_F(SettingsTest, PasswordMethodSetsAPasswordThenTurnsOffOnlyForTheRightOne)
{
    open();
    flip("passwordTile");
    QDialog* set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    press(set, "saveButton");
    EXPECT_TRUE(saysOn(set, "Password cannot be empty"));
    fillIn(set, "newPasswordField", "first");
    fillIn(set, "confirmPasswordField", "second");
    press(set, "saveButton");
    EXPECT_TRUE(saysOn(set, "Passwords do not match"));
    EXPECT_FALSE(awaitTask(service().hasPasswordSet()));
    press(set, "cancelButton");
    EXPECT_TRUE(gone("setPasswordDialog"));
    EXPECT_TRUE(waitUntil([&] { return !isOn("passwordTile"); })) << "cancelled: the gate stays off";
    EXPECT_FALSE(awaitTask(service().isAuthenticationEnabled()));

    flip("passwordTile");
    set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(findNamed<QLineEdit>(set, "newPasswordField")->text().isEmpty()) << "emptied at every opening";
    fillIn(set, "newPasswordField", "same one");
    fillIn(set, "confirmPasswordField", "same one");
    press(set, "saveButton");
    ASSERT_TRUE(says("Password authentication enabled"));
    EXPECT_TRUE(isOn("authTile"));
    EXPECT_TRUE(isOn("passwordTile"));
    EXPECT_TRUE(findNamed<QWidget>(screen.get(), "passwordCheck")->isVisible());
    EXPECT_TRUE(findNamed<QPushButton>(screen.get(), "changePasswordButton")->isVisible());
    EXPECT_TRUE(awaitTask(service().isAuthenticationEnabled()));
    EXPECT_EQ(awaitTask(service().getAuthMethod()), "password");

    flip("passwordTile");
    QDialog* verify = dialog("verifyPasswordDialog");
    ASSERT_NE(verify, nullptr);
    fillIn(verify, "passwordField", "not it");
    press(verify, "verifyButton");
    EXPECT_TRUE(saysOn(verify, "Incorrect password"));
    EXPECT_TRUE(verify->isVisible());
    fillIn(verify, "passwordField", "same one");
    press(verify, "verifyButton");
    ASSERT_TRUE(says("Authentication disabled"));
    EXPECT_FALSE(isOn("authTile"));
    EXPECT_FALSE(awaitTask(service().isAuthenticationEnabled()));
    EXPECT_EQ(awaitTask(service().getAuthMethod()), "password") << "the method stays as it was";

    // On again: a password is set anew, never the old one reused unasked.
    flip("passwordTile");
    set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    press(set, "cancelButton");
    EXPECT_TRUE(waitUntil([&] { return !isOn("passwordTile"); }));
    EXPECT_FALSE(awaitTask(service().isAuthenticationEnabled()));
}

TEST_F(SettingsTest, ChangingThePasswordAsksForTheCurrentOneFirst)
{
    ASSERT_TRUE(awaitTask(service().setPassword("old secret")));
    awaitTask(service().setAuthenticationEnabled(true));
    open();
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(screen.get(), "changePasswordButton")->isVisible(); }));
    click(findNamed<QPushButton>(screen.get(), "changePasswordButton"));
    QDialog* verify = dialog("verifyCurrentPasswordDialog");
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(findNamed<QPushButton>(verify, "verifyButton")->text(), "Verify") << "written as the other dialogs write it";
    EXPECT_EQ(findNamed<QPushButton>(verify, "cancelButton")->text(), "Cancel");
    fillIn(verify, "passwordField", "wrong");
    press(verify, "verifyButton");
    EXPECT_TRUE(saysOn(verify, "Incorrect password"));
    fillIn(verify, "passwordField", "old secret");
    press(verify, "verifyButton");
    QDialog* set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr);
    fillIn(set, "newPasswordField", "new secret");
    fillIn(set, "confirmPasswordField", "new secret");
    press(set, "saveButton");
    EXPECT_TRUE(gone("setPasswordDialog"));
    EXPECT_TRUE(says("Password changed"));
    EXPECT_FALSE(awaitTask(service().verifyPassword("old secret")));
    EXPECT_TRUE(awaitTask(service().verifyPassword("new secret")));
}

// The gate is on but the keyring holds no password: nothing is protected by it, so the
// user is not locked out of switching it off or setting a new one.
TEST_F(SettingsTest, AGateWhosePasswordIsMissingNeedsNoPasswordToChange)
{
    awaitTask(service().setAuthMethod("password"));
    awaitTask(service().setAuthenticationEnabled(true));
    open();
    ASSERT_TRUE(waitUntil([&] { return findNamed<QPushButton>(screen.get(), "changePasswordButton")->isVisible(); }));
    click(findNamed<QPushButton>(screen.get(), "changePasswordButton"));
    QDialog* set = dialog("setPasswordDialog");
    ASSERT_NE(set, nullptr) << "asked for a current password that does not exist";
    press(set, "cancelButton");
    ASSERT_TRUE(gone("setPasswordDialog"));

    flip("authTile");
    ASSERT_TRUE(says("Authentication disabled"));
    EXPECT_EQ(screen->findChild<QDialog*>("verifyPasswordDialog"), nullptr);
    EXPECT_FALSE(awaitTask(service().isAuthenticationEnabled()));
}

TEST_F(SettingsTest, TestConnectionAsksTheNodeInTheFormAndStoresNothing)
{
    DevnodeProcess node({"--user", "rpc", "--password", "right", "--height", "4321"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    open();
    type("hostField", "127.0.0.1");
    type("portField", QString::number(node.port()));
    type("usernameField", "rpc");
    type("passwordField", "right");
    flip("sslTile");
    click(findNamed<QPushButton>(screen.get(), "testConnectionButton"));
    EXPECT_TRUE(waitUntil([&] { return labelText(screen.get(), "connectionTestResult") == "Connected: height 4321"; }))
        << labelText(screen.get(), "connectionTestResult").toStdString();

    type("passwordField", "wrong");
    click(findNamed<QPushButton>(screen.get(), "testConnectionButton"));
    EXPECT_TRUE(waitUntil([&] {
        return labelText(screen.get(), "connectionTestResult") == "The node refused the user name or password (HTTP 401)";
    })) << labelText(screen.get(), "connectionTestResult").toStdString();
    EXPECT_EQ(awaitTask(NodeSettings::load()), kStored);
}

TEST_F(SettingsTest, UnreadableKeyringIsSaidAndTheOtherSettingsStay)
{
    FailingSecureStore locked;
    open();
    EXPECT_EQ(field("hostField")->text(), kStored.host);
    EXPECT_EQ(field("portField")->text(), QString::number(kStored.port));
    EXPECT_EQ(field("passwordField")->error(), "The node password could not be read from the system keyring");
}
