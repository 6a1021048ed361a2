#include "screens/identity_screen.h"

#include "services/identity_service.h"
#include "services/platform_auth_service.h"
#include "services/profile_service.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "ui/navigation.h"
#include "utils/log.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/app_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/identity_card.h"
#include "widgets/password_dialog.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFloatingMargin = Look::kFloatingMargin;
}

IdentityScreen::IdentityScreen(QWidget* parent)
    : QWidget(parent),
      _identityService(IdentityService::_instance()),
      _profileService(ProfileService::instance()),
      _biometricAvailable(PlatformAuthService::isBiometricAvailable())
{
    setObjectName("identityScreen");
    _build();
    _redraw();
    // Both start once the screen is made, and neither waits for the other.
    QTimer::singleShot(0, this, [this] {
        startDetached(_checkAuthSettings(), QStringLiteral("Reading the access settings"));
        startDetached(_loadIdentities(), QStringLiteral("Loading identities"));
    });
}

QColor IdentityScreen::_getDurabilityColor(double durability)
{
    return IdentityCard::durabilityColor(durability);
}

// --- Drawing

void IdentityScreen::_build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new AppBar(QStringLiteral("Identity Management"), true, this);
    _appBar->setObjectName("identityAppBar");
    connect(_appBar, &AppBar::backRequested, this, [this] {
        if (Navigation* navigation = Navigation::of(this))
            navigation->pop();
    });
    const auto action = [this](const QIcon& icon, const QString& tip, const QString& name, auto run,
                               const QKeySequence& shortcut = {}) {
        connect(_appBar->addAction(icon, tip, name, shortcut), &QAction::triggered, this,
                [this, tip, run] { startDetached(run(), tip); });
    };
    action(Icons::refresh(Qt::white), QStringLiteral("Update All Identities"), "updateAllAction",
           [this] { return _updateAllIdentities(); }, QKeySequence::Refresh);
    action(Icons::download(Qt::white), QStringLiteral("Import Identity"), "importAction",
           [this] { return _showImportIdentityDialog(); });
    action(Icons::upload(Qt::white), QStringLiteral("Export Identities"), "exportAction",
           [this] { return _exportIdentities(); });
    action(Icons::fileUpload(Qt::white), QStringLiteral("Import Identities from JSON"), "importJsonAction",
           [this] { return _importIdentitiesFromJson(); });
    column->addWidget(_appBar);

    _views = new QStackedWidget(this);
    _views->setObjectName("identityViews");
    auto* loading = new QWidget(_views);
    loading->setObjectName("loadingView");
    (new QVBoxLayout(loading))->addWidget(new BusySpinner(36, loading), 0, Qt::AlignCenter);
    _views->addWidget(loading);
    _views->addWidget(_buildAuthView());
    _views->addWidget(_buildEmptyView());
    auto* list = new QScrollArea(_views);
    list->setObjectName("identityListView");
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget;
    cards->setObjectName("identityListContent");
    _cards = new QVBoxLayout(cards);
    // Room at the end for the floating button, so it never covers the last card's buttons.
    _cards->setContentsMargins(16, 16, 16, 16 + 56 + kFloatingMargin);
    _cards->setSpacing(12);
    _cards->addStretch(1);
    list->setWidget(cards);
    _views->addWidget(list);
    _views->addWidget(_buildProblemView());
    column->addWidget(_views, 1);

    _addButton = new QPushButton(this);
    _addButton->setObjectName("addIdentityButton");
    _addButton->setToolTip(QStringLiteral("Add Identity"));
    _addButton->setAccessibleName(QStringLiteral("Add Identity"));
    _addButton->setIcon(Icons::plus(Qt::white));
    _addButton->setIconSize(QSize(26, 26));
    _addButton->setFixedSize(56, 56);
    connect(_addButton, &QPushButton::clicked, this,
            [this] { startDetached(_showAddIdentityDialog(), QStringLiteral("Adding an identity")); });
    Snackbar::of(this)->setRightInset(kFloatingMargin + _addButton->width());
}

QWidget* IdentityScreen::_buildAuthView()
{
    auto* view = new QWidget(_views);
    view->setObjectName("authView");
    auto* column = new QVBoxLayout(view);
    column->setSpacing(14);
    column->addStretch(1);
    auto* lock = new QLabel(view);
    lock->setPixmap(Icons::lock(Look::kSeed).pixmap(72, 72));
    column->addWidget(lock, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Authentication Required"), view);
    title->setObjectName("authTitle");
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Your identities are protected. Please authenticate to view them."), view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    _authButton = new QPushButton(view);
    _authButton->setObjectName("authenticateButton");
    _authButton->setProperty("role", "primary");
    connect(_authButton, &QPushButton::clicked, this,
            [this] { startDetached(_authenticateFromView(), QStringLiteral("Authenticating")); });
    column->addWidget(_authButton, 0, Qt::AlignHCenter);
    auto* disable = new QPushButton(QStringLiteral("Disable Authentication"), view);
    disable->setObjectName("disableAuthButton");
    disable->setProperty("role", "secondary");
    connect(disable, &QPushButton::clicked, this,
            [this] { startDetached(_disableAuthentication(), QStringLiteral("Disabling authentication")); });
    column->addWidget(disable, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return view;
}

QWidget* IdentityScreen::_buildEmptyView()
{
    auto* view = new QWidget(_views);
    view->setObjectName("emptyView");
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    auto* text = new QLabel(QStringLiteral("No identities found"), view);
    text->setObjectName("emptyText");
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* create = new QPushButton(Icons::plus(Qt::white), QStringLiteral("Create New Identity"), view);
    create->setObjectName("createIdentityButton");
    create->setProperty("role", "primary");
    connect(create, &QPushButton::clicked, this,
            [this] { startDetached(_showAddIdentityDialog(), QStringLiteral("Adding an identity")); });
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return view;
}

// The gate keeps the list closed until this run has been unlocked by the password.
bool IdentityScreen::_listIsLocked() const
{
    return _isAuthEnabled && !_identityService.isUnlocked();
}

bool IdentityScreen::_usesPassword() const
{
    return _authMethod != u"biometric" || !_biometricAvailable;
}

IdentityScreen::View IdentityScreen::view() const
{
    if (_isLoading)
        return View::Loading;
    if (_problem != Problem::None)
        return View::Problem;
    if (_identities.isEmpty())
        return _listIsLocked() ? View::Authentication : View::Empty;
    return View::List;
}

void IdentityScreen::_redraw()
{
    const View shown = view();
    _views->setCurrentIndex(int(shown));
    _appBar->setTitleVisible(shown != View::Loading);
    _appBar->setActionsVisible(shown == View::Empty || shown == View::List);
    _addButton->setVisible(shown == View::Empty || shown == View::List);
    const bool biometric = !_usesPassword();
    _authButton->setText(biometric ? QStringLiteral("Authenticate with Biometrics")
                                   : QStringLiteral("Authenticate with Password"));
    _authButton->setIcon(biometric ? Icons::fingerprint(Qt::white) : Icons::password(Qt::white));
    _authButton->setEnabled(!_isAuthenticating);
    if (shown == View::List)
        _redrawCards();
    _placeFloatingButton();
}

void IdentityScreen::_redrawCards()
{
    // A keyboard user's place survives the redraw: the same part of the same identity's
    // card gets the focus back.
    QString focusedId;
    QString focusedPart;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (const auto* card = qobject_cast<IdentityCard*>(w); card && _cards->indexOf(card) >= 0) {
            focusedId = card->identity().id;
            focusedPart = QApplication::focusWidget() == card ? QString() : QApplication::focusWidget()->objectName();
            break;
        }
    }
    // The old cards go later: the click that led here may still be on its way out of one.
    while (_cards->count() > 1) {
        QWidget* card = _cards->takeAt(0)->widget();
        card->hide();
        card->deleteLater();
    }
    for (qsizetype i = 0; i < _identities.size(); ++i) {
        auto* card = new IdentityCard(_identities[i]);
        connect(card, &IdentityCard::updateRequested, this,
                [this](const Identity& x) { startDetached(_updateProfile(x), QStringLiteral("Updating a profile")); });
        connect(card, &IdentityCard::editRequested, this, [this](const Identity& x) {
            startDetached(_showEditIdentityNameDialog(x), QStringLiteral("Renaming an identity"));
        });
        connect(card, &IdentityCard::setDefaultRequested, this,
                [this](const Identity& x) { startDetached(_setAsDefault(x), QStringLiteral("Setting the default identity")); });
        connect(card, &IdentityCard::exportRequested, this, [this](const Identity& x) {
            if (x.isImported)
                _showAddressDialog(x);
            else
                startDetached(_showExportDialog(x), QStringLiteral("Exporting an identity"));
        });
        connect(card, &IdentityCard::deleteRequested, this, [this](const Identity& x) {
            startDetached(_confirmDeleteIdentity(x), QStringLiteral("Deleting an identity"));
        });
        connect(card, &IdentityCard::detailsRequested, this, &IdentityScreen::_showIdentityDetailsModal);
        _cards->insertWidget(int(i), card);
        card->show(); // now, not when the layout gets round to it
        if (!focusedId.isEmpty() && _identities[i].id == focusedId)
            _giveFocusBack(card, focusedPart);
    }
}

void IdentityScreen::_giveFocusBack(IdentityCard* card, const QString& part)
{
    QWidget* target = card;
    if (!part.isEmpty()) {
        for (QWidget* named : card->findChildren<QWidget*>(part))
            if (named->isVisibleTo(card))
                target = named;
    }
    target->setFocus(Qt::OtherFocusReason);
}

void IdentityScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeFloatingButton();
}

void IdentityScreen::_placeFloatingButton()
{
    _addButton->move(width() - kFloatingMargin - _addButton->width(), height() - kFloatingMargin - _addButton->height());
    _addButton->raise();
}

void IdentityScreen::_replaceById(const Identity& identity)
{
    for (Identity& entry : _identities)
        if (entry.id == identity.id)
            entry = identity;
}

// Shows a dialog that only informs; it goes once closed.
void IdentityScreen::_present(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

// --- Loading and the gate

QCoro::Task<void> IdentityScreen::_checkAuthSettings()
{
    QPointer<IdentityScreen> self(this);
    IdentityService& store = _identityService; // members are gone once the screen is
    const bool enabled = co_await store.isAuthenticationEnabled();
    const QString method = co_await store.getAuthMethod();
    if (!self)
        co_return;
    _isAuthEnabled = enabled;
    _authMethod = method;
    _redraw();
}

// With the gate closed nothing is read before the user has been asked for the password.
QCoro::Task<void> IdentityScreen::_loadIdentities()
{
    QPointer<IdentityScreen> self(this);
    _isLoading = true;
    _problem = Problem::None;
    _redraw();
    IdentityService& store = _identityService; // members are gone once the screen is
    try {
        const bool enabled = co_await store.isAuthenticationEnabled();
        const QString method = co_await store.getAuthMethod();
        logLine(QStringLiteral("Loading identities - Auth enabled: %1, Auth method: %2")
                    .arg(enabled ? "true" : "false", method));
        if (!self)
            co_return;
        _isAuthEnabled = enabled;
        _authMethod = method;
        if (_listIsLocked()) {
            // A new password is offered only where it loses nothing: the keyring answered
            // and holds no password, and no key is sealed under a master key it lacks.
            const IdentityService::PasswordState state = co_await store.passwordState();
            if (!self)
                co_return;
            if (state == IdentityService::PasswordState::NotSet) {
                _showProblem(Problem::NoPassword);
                co_return;
            }
            if (state == IdentityService::PasswordState::KeyMissing) {
                _showProblem(Problem::KeyMissing, MasterKeyMissing().message());
                co_return;
            }
            logLine(QStringLiteral("No identities loaded and auth is enabled - handling authentication"));
            _identities.clear();
            _isLoading = false;
            _redraw();
            if (!_usesPassword() || _isAuthenticating) {
                logLine(QStringLiteral("Using biometric auth or already authenticating - showing auth UI"));
                co_return;
            }
            logLine(QStringLiteral("Using password auth - showing password dialog"));
            const bool result = co_await _authenticateUser();
            logLine(QStringLiteral("Password authentication result: %1").arg(result ? "true" : "false"));
            co_return;
        }
        const QList<Identity> identities = co_await store.getIdentities();
        logLine(QStringLiteral("Initial identities load returned %1 identities").arg(identities.size()));
        if (!self)
            co_return;
        logLine(QStringLiteral("Setting identities in state: %1 items").arg(identities.size()));
        _identities = identities;
        _isLoading = false;
        _redraw();
    } catch (const IdentitiesUnreadable& e) {
        logLine(QStringLiteral("Error loading identities: %1").arg(errorText(e)));
        if (self)
            _showProblem(e.canSetAside ? Problem::UnreadableSetAside : Problem::Unreadable, e.message());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading identities: %1").arg(errorText(e)));
        if (!self)
            co_return;
        if (_listIsLocked()) { // the keyring did not say whether a password is set
            _showProblem(Problem::KeyringSilent, QString::fromUtf8(e.what()));
            co_return;
        }
        _isLoading = false;
        _redraw();
        Snackbar::showMessage(this, QStringLiteral("Error loading identities: %1").arg(userText(e)),
                              Snackbar::Kind::Error);
    }
}
