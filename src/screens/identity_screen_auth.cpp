// The identity screen's side of the password gate.
#include "screens/identity_screen.h"

#include "services/identity_service.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "widgets/password_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Returns true when the gate was opened. The two ways differ in what they leave done: the password
// way also reads the list through _readUnlocked, while the biometric way leaves loading to the
// caller. _isAuthenticating is set and drawn first, then cleared and drawn again on each path
// where the screen still exists.
QCoro::Task<bool> IdentityScreen::_authenticateUser()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService; // members are gone once the screen is
    try {
        _isAuthenticating = true;
        _redraw();
        const QString method = co_await store.getAuthMethod();
        logLine(QStringLiteral("Authentication method: %1").arg(method));
        if (!self)
            co_return false;
        _authMethod = method;
        if (!_usesPassword()) {
            if (!self)
                co_return false;
            Snackbar::showMessage(this, QStringLiteral("Prepare to scan your fingerprint..."), Snackbar::Kind::Info, 4000);
            QTimer pause;
            pause.start(1000);
            // Awaiting the timer gives one second (1000 ms) back to the event loop, so the message
            // can be seen before the prompt. The screen may close in that time, which is why the
            // next call goes through the local store reference and not the member.
            co_await pause;
            logLine(QStringLiteral("Attempting biometric authentication..."));
            const bool result = co_await store.authenticate();
            logLine(QStringLiteral("Biometric authentication result: %1").arg(yesNo(result)));
            if (!self)
                co_return false;
            _isAuthenticating = false;
            _redraw();
            if (result)
                Snackbar::showMessage(this, QStringLiteral("Biometric authentication successful"),
                                      Snackbar::Kind::Success, 2000);
            else
                Snackbar::showMessage(this, QStringLiteral("Biometric authentication failed. Please try again."),
                                      Snackbar::Kind::Error, 3000);
            // The list has not been read at this point, whatever the result; _authenticateFromView
            // and _disableAuthentication load it themselves after a true.
            co_return result;
        }
        logLine(QStringLiteral("Attempting password authentication..."));
        const bool result = co_await _showPasswordDialog();
        logLine(QStringLiteral("Password authentication result: %1").arg(yesNo(result)));
        if (!self)
            co_return false;
        _isAuthenticating = false;
        _redraw();
        if (!result) {
            Snackbar::showMessage(this, QStringLiteral("Incorrect password"), Snackbar::Kind::Error, 3000);
            co_return false;
        }
        logLine(QStringLiteral("Password verified, loading identities directly"));
        // An unreadable list does not throw out of this call: _readUnlocked turns it into the
        // problem view. That is why the success message below depends on _problem as well as on
        // the screen still being there.
        co_await _readUnlocked();
        if (self && _problem == Problem::None)
            Snackbar::showMessage(this, QStringLiteral("Password verified successfully"), Snackbar::Kind::Success, 2000);
        // True says that the password was right, not that the list could be read; it is returned
        // even when the problem view was just put up.
        co_return true;
    } catch (const std::exception& e) {
        // Catches a failure of any step above, including a read error that _readUnlocked does not
        // handle itself. The log line needs no member, so it is written even when the screen has
        // gone.
        logLine(QStringLiteral("Authentication error: %1").arg(errorText(e)));
        if (!self)
            co_return false;
        _isAuthenticating = false;
        _redraw();
        Snackbar::showMessage(this, QStringLiteral("Authentication error: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
    co_return false;
}

QCoro::Task<bool> IdentityScreen::_showPasswordDialog()
{
    co_return co_await PasswordDialog::ask(this);
}

QCoro::Task<void> IdentityScreen::_authenticateFromView()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    logLine(QStringLiteral("Authentication button in dialog pressed"));
    const QString method = co_await store.getAuthMethod();
    logLine(QStringLiteral("Authentication method: %1").arg(method));
    if (!self)
        co_return;
    const bool result = co_await _authenticateUser();
    logLine(QStringLiteral("Authentication result: %1").arg(yesNo(result)));
    if (!result || !self)
        co_return;
    // After the biometric way nothing has been read yet, so the ordinary load does it.
    // _authenticateUser has refreshed _authMethod by now.
    if (!_usesPassword()) {
        co_await _loadIdentities();
        co_return;
    }
    logLine(QStringLiteral("Loading identities directly after password auth"));
    co_await _readUnlocked();
}

// The list, read once the password opened the gate; one that cannot be read is told
// in place of the list.
QCoro::Task<void> IdentityScreen::_readUnlocked()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    try {
        // The result goes into a local first, and _identities is replaced after the test of self,
        // because the member no longer exists if the screen closed during the read.
        const QList<Identity> identities = co_await store.getIdentitiesAfterPasswordVerification();
        logLine(QStringLiteral("Loaded %1 identities after password verification").arg(identities.size()));
        if (!self)
            co_return;
        _identities = identities;
        _redraw();
    } catch (const IdentitiesUnreadable& e) {
        // canSetAside chooses between the two unreadable problems, and with it whether a second
        // button is offered. Other exceptions are not caught here and pass to the awaiting caller.
        if (self)
            _showProblem(e.canSetAside ? Problem::UnreadableSetAside : Problem::Unreadable, e.message());
    }
}

QCoro::Task<void> IdentityScreen::_disableAuthentication()
{
    QPointer<IdentityScreen> self(this);
    // The gate has to be opened once before it can be turned off, so a failed authentication
    // leaves the setting as it is.
    const bool result = co_await _authenticateUser();
    if (!result || !self)
        co_return;
    co_await _identityService.setAuthenticationEnabled(false);
    if (!self)
        co_return;
    // The order matters: the setting is changed first, then the screen checks it again, and then
    // the list is loaded. Loading first would run with the screen's old idea of the gate.
    co_await _checkAuthSettings();
    if (!self)
        co_return;
    co_await _loadIdentities();
}

QCoro::Task<std::optional<QString>> IdentityScreen::_privateKeyFor(Identity identity)
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    // Runs at most twice and asks for the password at most once. A sealed key gives IdentityLocked
    // on the first pass, the dialog sets asked to true, and the second pass tries again; if the
    // key is still locked then, the result is empty.
    for (bool asked = false;;) {
        bool locked = false;
        try {
            auto opening = store.privateKeyWif(identity.id);
            const QString wif = co_await std::move(opening);
            // Returned without testing self, as no member is needed; the caller tests its own
            // pointer before showing the key.
            co_return wif;
        } catch (const IdentityLocked&) {
            // C++ does not allow co_await inside a catch handler, so the handler just notes the
            // lock and the password is asked for after the try block.
            locked = true;
        } catch (const std::exception& e) {
            if (self)
                Snackbar::showMessage(this, QStringLiteral("Error exporting identity: %1").arg(userText(e)),
                                      Snackbar::Kind::Error);
            co_return std::nullopt;
        }
        if (!self || !locked || asked)
            co_return std::nullopt;
        const PasswordDialog::Texts texts{.title = QStringLiteral("Unlock Private Key"),
                                          .message = QStringLiteral("Enter your password to show the private key of %1")
                                                         .arg(identity.name)};
        auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain, QStringLiteral("unlockKeyDialog"));
        // With TryAgain the dialog deals with wrong passwords itself. False here means that no
        // password was accepted, and the method ends without a message.
        asked = co_await std::move(asking);
        if (!self || !asked)
            co_return std::nullopt;
    }
}
