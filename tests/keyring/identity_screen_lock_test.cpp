// The identity screen over a locked keyring: told as a keyring that did not answer, never as
// a gate without its password, and the list opens once the keyring is unlocked.
#include "screens/identity_screen.h"

#include "platform/identity_file.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/file_bytes.h"
#include "support/keyring_control.h"
#include "support/ui_test_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

TEST(LockedKeyringScreen, ALockedKeyringIsToldAndOffersNoNewPassword)
{
    IdentityService& service = IdentityService::_instance();
    awaitTask(service.addIdentity("Savings"));
    ASSERT_TRUE(awaitTask(service.setPassword("open sesame")));
    awaitTask(service.setAuthenticationEnabled(true));
    const QByteArray before = readFileBytes(IdentityFile::defaultPath());
    ASSERT_TRUE(KeyringControl::lock());

    auto screen = std::make_unique<IdentityScreen>();
    screen->resize(800, 640);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->view() == IdentityScreen::View::Problem; }));
    EXPECT_EQ(labelText(screen.get(), "problemTitle"), "The system keyring did not answer");
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.cbegin(), windows.cend(), [](const QWidget* w) {
        return w->isVisible() && (w->objectName() == "passwordDialog" || w->objectName() == "setPasswordDialog");
    })) << "a password was asked for that cannot be checked";

    ASSERT_TRUE(KeyringControl::unlock());
    click(findNamed<QPushButton>(screen.get(), "problemPrimaryButton")); // try again
    QDialog* ask = shownWindow<QDialog>("passwordDialog");
    ASSERT_NE(ask, nullptr);
    retype(ask, "passwordField", "open sesame");
    click(findNamed<QPushButton>(ask, "verifyButton"));
    ASSERT_TRUE(waitUntil([&] { return screen->view() == IdentityScreen::View::List; }));
    EXPECT_EQ(screen->identities().size(), 1);
    EXPECT_EQ(readFileBytes(IdentityFile::defaultPath()), before);
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
