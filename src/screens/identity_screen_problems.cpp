// What the identity screen shows in place of the list when the list cannot be shown.
#include "screens/identity_screen.h"

#include "services/identity_service.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"
#include "widgets/set_password_dialog.h"
#include "widgets/snackbar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Creates the view once with blank labels and buttons and keeps pointers to them. _showProblem
// writes through those pointers, so this must have run before any problem is shown.
QWidget* IdentityScreen::_buildProblemView()
{
    auto* view = new QWidget(_views);
    view->setObjectName("problemView");
    auto* column = new QVBoxLayout(view);
    column->setSpacing(14);
    // The stretches of 1 here and 2 at the end share the spare height: with 300 pixels left over,
    // 100 go above the contents and 200 below, which puts them somewhat above the middle.
    column->addStretch(1);
    auto* mark = new QLabel(view);
    mark->setPixmap(Icons::lock(Look::kSeed).pixmap(64, 64));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    _problemTitle = new QLabel(view);
    _problemTitle->setObjectName("problemTitle");
    _problemTitle->setAlignment(Qt::AlignCenter);
    _problemTitle->setWordWrap(true);
    column->addWidget(_problemTitle);
    _problemText = new QLabel(view);
    _problemText->setObjectName("problemText");
    _problemText->setAlignment(Qt::AlignCenter);
    _problemText->setWordWrap(true);
    // Lets the user select and copy the text, which can carry the error's own wording.
    _problemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_problemText);
    const auto button = [&](const char* name, const char* role, bool primary) {
        auto* b = new QPushButton(view);
        b->setObjectName(name);
        b->setProperty("role", role);
        // The inner lambda copies primary, because the click comes long after this function's
        // locals are gone. Passing this as the context object ends the connection with the screen.
        connect(b, &QPushButton::clicked, this,
                [this, primary] { startDetached(_problemAction(primary), QStringLiteral("Acting on a problem")); });
        column->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    _problemPrimary = button("problemPrimaryButton", "primary", true);
    _problemSecondary = button("problemSecondaryButton", "secondary", false);
    column->addStretch(2);
    return view;
}

void IdentityScreen::_showProblem(Problem problem, const QString& detail)
{
    struct Texts {
        QString title, text, primary, secondary;
    };
    const auto texts = [&]() -> Texts {
        switch (problem) {
        case Problem::NoPassword:
            return {QStringLiteral("No password is stored for the gate"),
                    QStringLiteral("Your identities are set to be guarded by a password, but the system keyring holds "
                                   "none, so nothing is protected by it. Set a new password, or turn the gate off."),
                    QStringLiteral("Set a new password"), QStringLiteral("Turn the gate off")};
        case Problem::KeyMissing:
            return {QStringLiteral("The keyring does not hold your master key"),
                    detail + QStringLiteral("\nNothing has been changed."), QStringLiteral("Try again"), {}};
        case Problem::KeyringSilent:
            return {QStringLiteral("The system keyring did not answer"),
                    detail + QStringLiteral("\nUnlock the keyring if your desktop asks you to, then try again."),
                    QStringLiteral("Try again"), {}};
        case Problem::UnreadableSetAside:
            return {QStringLiteral("Your identities could not be read"),
                    detail + QStringLiteral("\nNothing has been changed. You can set the stored list aside under a "
                                            "backup name and go on with the identities that can be read."),
                    QStringLiteral("Try again"), QStringLiteral("Set aside and continue")};
        default:
            return {QStringLiteral("Your identities could not be read"),
                    detail + QStringLiteral("\nNothing has been changed."), QStringLiteral("Try again"), {}};
        }
    }();
    _problem = problem;
    _identities.clear(); // what was shown may no longer be what is stored
    _isLoading = false;
    _problemTitle->setText(texts.title);
    _problemText->setText(texts.text);
    _problemPrimary->setText(texts.primary);
    _problemSecondary->setText(texts.secondary);
    _problemSecondary->setVisible(!texts.secondary.isEmpty());
    _redraw();
}

QCoro::Task<void> IdentityScreen::_problemAction(bool primary)
{
    // One named task per branch: GCC 12 destroys a task made inside a co_await
    // expression (a conditional one included) twice.
    if (_problem == Problem::NoPassword && primary) {
        // What a button does depends on the problem shown at the moment of the click: _problem is
        // read before the first wait, so a change made by the chosen task cannot lead into a
        // second branch.
        auto recovering = _recoverWithNewPassword();
        co_await std::move(recovering);
    } else if (_problem == Problem::NoPassword) {
        auto turningOff = _recoverByTurningOff();
        co_await std::move(turningOff);
    } else if (_problem == Problem::UnreadableSetAside && !primary) {
        auto settingAside = _setAside();
        co_await std::move(settingAside);
    } else {
        // Takes in each "Try again": both buttons' remaining cases end in a plain reload, which
        // also suits a click that comes when no problem is set any more.
        auto loading = _loadIdentities();
        co_await std::move(loading);
    }
}

QCoro::Task<void> IdentityScreen::_setAside()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    try {
        // The returned text is what the user will be told; it is kept until the reload is over and
        // shown then, provided it is not empty.
        const QString told = co_await store.setAsideUnreadable();
        if (!self)
            co_return;
        co_await _loadIdentities();
        if (self && !told.isEmpty())
            Snackbar::showMessage(this, told, Snackbar::Kind::Info, 8000);
    } catch (const std::exception& e) {
        // Also reached when the reload throws, since both waits are in the same try. The log line
        // comes before the test of self so that the failure is recorded even after the screen has
        // closed.
        logLine(QStringLiteral("Setting the unreadable identities aside failed: %1").arg(errorText(e)));
        if (self)
            Snackbar::showMessage(this, QStringLiteral("The stored identities could not be set aside: %1")
                                            .arg(QString::fromUtf8(e.what())),
                                  Snackbar::Kind::Error);
    }
}

// Nothing was protected by the missing password: a new one guards the list from now on.
QCoro::Task<void> IdentityScreen::_recoverWithNewPassword()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    const bool set = co_await SetPasswordDialog::ask(this, _obscureNewPassword);
    // Without a new password the method stops here, and the problem view stays as it was with both
    // choices still open.
    if (!self || !set)
        co_return;
    // The gate is enabled after the dialog has reported a password as set. In the other order, a
    // cancelled dialog would follow a setting that had already been written.
    co_await store.setAuthenticationEnabled(true);
    if (!self)
        co_return;
    Snackbar::showMessage(this, QStringLiteral("Password set"), Snackbar::Kind::Success);
    // _problem is not changed in this method; what the screen shows next is left to the reload.
    co_await _loadIdentities();
}

QCoro::Task<void> IdentityScreen::_recoverByTurningOff()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService;
    // Unlike _disableAuthentication, this asks for no password first: it is reached from the
    // NoPassword problem, where the keyring holds none to compare with.
    co_await store.setAuthenticationEnabled(false);
    if (!self)
        co_return;
    Snackbar::showMessage(this, QStringLiteral("Authentication disabled"), Snackbar::Kind::Info);
    // The stored setting has just changed, so the screen checks it again before loading; otherwise
    // the load would start from the earlier gate state.
    co_await _checkAuthSettings();
    if (self)
        co_await _loadIdentities();
}
