// The password gate in front of the identities, switched from the settings page.
// Every change is stored at once, each behind its own confirmation.
#include "screens/settings_screen.h"

#include "services/identity_service.h"
#include "ui/confirmation_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/set_password_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {
const QString kBiometric = QStringLiteral("biometric");
const QString kPassword = QStringLiteral("password");
} // namespace

QCoro::Task<void> SettingsScreen::_onAuthenticationSwitched(bool on)
{
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService; // members are gone once the page is
    if (!on) {
        auto asking = _showAuthConfirmationDialog();
        const bool confirmed = co_await std::move(asking);
        if (!self)
            co_return;
        if (!confirmed) {
            _redraw();
            co_return;
        }
        _authEnabled = false;
        _redraw();
        co_await store.setAuthenticationEnabled(false);
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Authentication disabled"), Snackbar::Kind::Info);
        co_return;
    }
    const auto refuse = [this](const QString& message) {
        _redraw();
        Snackbar::showMessage(this, message, Snackbar::Kind::Error);
    };
    if (_authMethod == kBiometric) {
        const bool available = co_await store.isBiometricAvailable();
        if (!self)
            co_return;
        if (!available) {
            refuse(QStringLiteral("Biometric authentication is not available on this device. Please use password "
                                  "authentication instead."));
            co_return;
        }
        const ConfirmationDialog::Texts texts{
            .title = QStringLiteral("Biometric Authentication"),
            .message = QStringLiteral("You will be prompted to authenticate with your fingerprint. This is to verify "
                                      "that biometric authentication works on your device."),
            .confirm = QStringLiteral("Continue"),
            .destructive = false};
        auto asking = _confirmSwitch(texts, QStringLiteral("biometricDialog"));
        const bool go = co_await std::move(asking);
        if (!go)
            co_return;
        const bool works = co_await store.testBiometricAuth();
        if (!self)
            co_return;
        if (!works) {
            refuse(QStringLiteral("Biometric authentication failed. Please try again or use password authentication."));
            co_return;
        }
    } else if (_authMethod == kPassword) {
        const bool hasPassword = co_await store.hasPasswordSet();
        if (!self)
            co_return;
        bool set = hasPassword;
        if (!set)
            set = co_await _showSetPasswordDialog();
        if (!self)
            co_return;
        if (!set) {
            refuse(QStringLiteral("You must set a password to enable password authentication"));
            co_return;
        }
    }
    if (!self)
        co_return;
    _authEnabled = true;
    _redraw();
    co_await store.setAuthenticationEnabled(true);
    if (self)
        Snackbar::showMessage(this, QStringLiteral("Authentication enabled"), Snackbar::Kind::Info);
}

QCoro::Task<void> SettingsScreen::_onFingerprintSwitched(bool on)
{
    if (!on) {
        co_await _turnGateOff();
        co_return;
    }
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    const ConfirmationDialog::Texts texts{
        .title = QStringLiteral("Enable Fingerprint Authentication"),
        .message = QStringLiteral("You will be prompted to verify your fingerprint. This will be required to access "
                                  "your identities."),
        .confirm = QStringLiteral("CONTINUE"),
        .cancel = QStringLiteral("CANCEL"),
        .destructive = false};
    auto asking = _confirmSwitch(texts, QStringLiteral("fingerprintDialog"));
    const bool go = co_await std::move(asking);
    if (!go)
        co_return;
    Snackbar::showMessage(this, QStringLiteral("Prepare to scan your fingerprint..."), Snackbar::Kind::Info);
    QTimer pause;
    pause.start(1000);
    co_await pause;
    const bool works = co_await store.testBiometricAuth();
    if (works) {
        co_await _enableWith(kBiometric, QStringLiteral("Fingerprint authentication enabled"));
        co_return;
    }
    if (!self)
        co_return;
    Snackbar::showMessage(this, QStringLiteral("Fingerprint authentication failed - please try again"),
                          Snackbar::Kind::Error);
    _redraw();
}

QCoro::Task<void> SettingsScreen::_onPasswordSwitched(bool on)
{
    if (!on) {
        co_await _turnGateOff();
        co_return;
    }
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    bool ready = co_await store.hasPasswordSet();
    if (!self)
        co_return;
    if (!ready)
        ready = co_await _showSetPasswordDialog();
    if (ready) {
        co_await _enableWith(kPassword, QStringLiteral("Password authentication enabled"));
        co_return;
    }
    if (self)
        _redraw(); // the switch goes back to off
}

// Asks before a switch takes effect; a "no" puts the switches back as they were.
QCoro::Task<bool> SettingsScreen::_confirmSwitch(ConfirmationDialog::Texts texts, QString objectName)
{
    QPointer<SettingsScreen> self(this);
    auto asking = ConfirmationDialog::ask(this, texts, objectName);
    const bool go = co_await std::move(asking);
    if (self && !go)
        _redraw();
    co_return self && go;
}

// The gate on with this method: stored first, then shown.
QCoro::Task<void> SettingsScreen::_enableWith(QString method, QString message)
{
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    co_await store.setAuthMethod(method);
    co_await store.setAuthenticationEnabled(true);
    if (!self)
        co_return;
    _authEnabled = true;
    _authMethod = method;
    _redraw();
    Snackbar::showMessage(this, message, Snackbar::Kind::Success);
}

// Either method's switch turned off: the whole gate goes off; the method stays stored.
QCoro::Task<void> SettingsScreen::_turnGateOff()
{
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    if (!_authEnabled) {
        _redraw();
        co_return;
    }
    auto asking = _showAuthConfirmationDialog();
    const bool confirmed = co_await std::move(asking);
    if (confirmed)
        co_await store.setAuthenticationEnabled(false);
    if (!self)
        co_return;
    if (confirmed) {
        _authEnabled = false;
        Snackbar::showMessage(this, QStringLiteral("Authentication disabled"), Snackbar::Kind::Info);
    }
    _redraw();
}

QCoro::Task<void> SettingsScreen::_changePassword()
{
    QPointer<SettingsScreen> self(this);
    const PasswordDialog::Texts texts{.title = QStringLiteral("Verify Current Password"),
                                      .message = QStringLiteral("Please enter your current password to continue"),
                                      .field = QStringLiteral("Current Password"),
                                      .cancel = QStringLiteral("CANCEL"),
                                      .verify = QStringLiteral("VERIFY")};
    auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                      QStringLiteral("verifyCurrentPasswordDialog"));
    const bool verified = co_await std::move(asking);
    if (!self || !verified)
        co_return;
    co_await _showSetPasswordDialog();
}

QCoro::Task<bool> SettingsScreen::_showSetPasswordDialog()
{
    co_return co_await SetPasswordDialog::ask(this, _obscureNewPassword);
}

QCoro::Task<bool> SettingsScreen::_showAuthConfirmationDialog()
{
    if (!_authEnabled)
        co_return true;
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    const QString method = co_await store.getAuthMethod();
    if (method == kBiometric)
        co_return co_await store.authenticate();
    if (!self)
        co_return false;
    const PasswordDialog::Texts texts{.title = QStringLiteral("Verify Password"),
                                      .message = QStringLiteral("Enter your password to disable authentication")};
    auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                      QStringLiteral("verifyPasswordDialog"));
    co_return co_await std::move(asking);
}
