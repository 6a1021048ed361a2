// The password gate in front of the identities, switched from the settings page.
// Every change is stored at once, each behind its own confirmation.
#include "screens/settings_screen.h"

#include "services/identity_service.h"
#include "ui/confirmation_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/set_password_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>

#include <optional>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {
const QString kBiometric = QStringLiteral("biometric");
const QString kPassword = QStringLiteral("password");
} // namespace

// The desktop has no biometrics, so turning the gate on means a password: the fingerprint
// trial runs only where a biometric facility exists.
QCoro::Task<void> SettingsScreen::_onAuthenticationSwitched(bool on)
{
    if (!on) {
        co_await _turnGateOff();
        co_return;
    }
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService; // members are gone once the page is
    const auto refuse = [this](const QString& message) {
        _redraw();
        Snackbar::showMessage(this, message, Snackbar::Kind::Error);
    };
    if (_authMethod == kBiometric && _biometricAvailable) {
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
        co_await _enableWith(kBiometric, QStringLiteral("Authentication enabled"));
        co_return;
    }
    const bool ready = co_await _passwordForGate();
    if (!self)
        co_return;
    if (!ready) {
        refuse(QStringLiteral("You must set a password to enable password authentication"));
        co_return;
    }
    co_await _enableWith(kPassword, QStringLiteral("Authentication enabled"));
}

// Turning the gate on takes a password the user knows: a new one, or, where one is still
// stored, that one given again. Never one reused unasked.
QCoro::Task<bool> SettingsScreen::_passwordForGate()
{
    QPointer<SettingsScreen> self(this);
    std::optional<bool> stored = co_await _hasPassword();
    if (!self || !stored)
        co_return false;
    if (!*stored)
        co_return co_await _showSetPasswordDialog();
    const PasswordDialog::Texts texts{
        .title = QStringLiteral("Verify Password"),
        .message = QStringLiteral("Enter the password that guards your identities to turn the gate on again")};
    auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                      QStringLiteral("verifyPasswordDialog"));
    co_return co_await std::move(asking);
}

// Whether the keyring holds the gate's password; none (after saying why) when it did not answer.
QCoro::Task<std::optional<bool>> SettingsScreen::_hasPassword()
{
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService;
    try {
        const bool stored = co_await store.hasPasswordSet();
        co_return stored;
    } catch (const std::exception& e) {
        if (self) {
            _redraw();
            Snackbar::showMessage(this, QString::fromUtf8(e.what()), Snackbar::Kind::Error, 6000);
        }
    }
    co_return std::nullopt;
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
        .confirm = QStringLiteral("Continue"),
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
    const bool ready = co_await _passwordForGate();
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

// Either switch turned off: the whole gate goes off; the method stays stored.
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
    QString failure;
    if (confirmed) {
        try {
            co_await store.setAuthenticationEnabled(false);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!self)
        co_return;
    if (confirmed && failure.isEmpty()) {
        _authEnabled = false;
        Snackbar::showMessage(this, QStringLiteral("Authentication disabled"), Snackbar::Kind::Info);
    } else if (!failure.isEmpty()) {
        Snackbar::showMessage(this, QStringLiteral("The gate could not be turned off: %1").arg(failure),
                              Snackbar::Kind::Error);
    }
    _redraw();
}

// The current password first, where one is stored; a gate whose password the keyring lost
// takes a new one without it, since nothing is protected by a password that is not there.
QCoro::Task<void> SettingsScreen::_changePassword()
{
    QPointer<SettingsScreen> self(this);
    const std::optional<bool> stored = co_await _hasPassword();
    if (!self || !stored)
        co_return;
    if (*stored) {
        const PasswordDialog::Texts texts{.title = QStringLiteral("Verify Current Password"),
                                          .message = QStringLiteral("Please enter your current password to continue"),
                                          .field = QStringLiteral("Current Password")};
        auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                          QStringLiteral("verifyCurrentPasswordDialog"));
        const bool verified = co_await std::move(asking);
        if (!self || !verified)
            co_return;
    }
    const bool changed = co_await _showSetPasswordDialog();
    if (self && changed)
        Snackbar::showMessage(this, QStringLiteral("Password changed"), Snackbar::Kind::Success);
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
    const std::optional<bool> stored = co_await _hasPassword();
    if (!self || !stored)
        co_return false;
    if (!*stored)
        co_return true; // a gate without its password protects nothing: it may go without one
    const QString method = co_await store.getAuthMethod();
    if (method == kBiometric && _biometricAvailable)
        co_return co_await store.authenticate();
    if (!self)
        co_return false;
    const PasswordDialog::Texts texts{.title = QStringLiteral("Verify Password"),
                                      .message = QStringLiteral("Enter your password to disable authentication")};
    auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                      QStringLiteral("verifyPasswordDialog"));
    co_return co_await std::move(asking);
}
