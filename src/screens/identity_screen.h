#pragma once

#include "models/identity.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AppBar;
class IdentityCard;
class IdentityService;
class ProfileService;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The user's identities: created, imported, named, exported and checked against the
// node here. Shows one of four views: loading; authentication, while the password
// gate keeps the list closed; empty; or the list of identity cards. Every step that
// comes after a wait goes on only while the screen is still shown, except that the
// update of all identities still stores what it fetched.
//
// Named parts: identityScreen, identityAppBar (backAction, updateAllAction,
// importAction, exportAction, importJsonAction), identityViews (loadingView,
// authView with authTitle, authenticateButton, disableAuthButton; emptyView with
// createIdentityButton; identityListView with an identityCard per identity;
// problemView with problemTitle, problemText, problemPrimaryButton,
// problemSecondaryButton), addIdentityButton (floating).
//
// The problem view stands in for the list when it cannot be shown: stored identities
// that could not be read (never shown as none), a keyring that did not answer, a gate
// whose password is missing from the keyring, or keys sealed under a master key the
// keyring does not hold.
class IdentityScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Authentication, Empty, List, Problem };

    explicit IdentityScreen(QWidget* parent = nullptr);

    View view() const;
    const QList<Identity>& identities() const { return _identities; }
    static QColor _getDurabilityColor(double durability);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Loading and the gate.
    QCoro::Task<void> _checkAuthSettings();
    QCoro::Task<void> _loadIdentities();
    QCoro::Task<bool> _authenticateUser();
    QCoro::Task<bool> _showPasswordDialog();
    QCoro::Task<void> _authenticateFromView();
    QCoro::Task<void> _disableAuthentication();
    QCoro::Task<void> _readUnlocked();
    bool _listIsLocked() const;
    // The desktop has no biometrics: a gate stored with that method asks for the password.
    bool _usesPassword() const;

    // What keeps the list from being shown, and what the user can do about it.
    enum class Problem { None, Unreadable, UnreadableSetAside, KeyringSilent, NoPassword, KeyMissing };
    void _showProblem(Problem problem, const QString& detail = {});
    QCoro::Task<void> _problemAction(bool primary);
    QCoro::Task<void> _setAside();
    QCoro::Task<void> _recoverWithNewPassword();
    QCoro::Task<void> _recoverByTurningOff();
    QWidget* _buildProblemView();

    // Profile figures.
    // True once the fetched figures are shown and stored; a failure is told and changes
    // no figure.
    QCoro::Task<bool> _loadProfileInfo(Identity identity);
    QCoro::Task<void> _updateProfile(Identity identity);
    QCoro::Task<void> _updateAllIdentities();
    void _showIdentityDetailsModal(const Identity& identity);

    // Dialogs and bulk actions.
    QCoro::Task<void> _showAddIdentityDialog();
    QCoro::Task<void> _showImportIdentityDialog();
    QCoro::Task<void> _showEditIdentityNameDialog(Identity identity);
    QCoro::Task<void> _confirmDeleteIdentity(Identity identity);
    QCoro::Task<void> _setAsDefault(Identity identity);
    QCoro::Task<void> _showExportDialog(Identity identity);
    // The identity's private key (WIF), asking for the password when it seals the key.
    QCoro::Task<std::optional<QString>> _privateKeyFor(Identity identity);
    void _showAddressDialog(const Identity& identity);
    QCoro::Task<void> _importIdentitiesFromJson();
    QCoro::Task<void> _exportIdentities();
    template<typename T>
    QCoro::Task<void> _change(QCoro::Task<T> operation, QString success, QString failurePrefix);
    QCoro::Task<void> _reloadAndTell(QString success);

    // Drawing.
    void _build();
    QWidget* _buildAuthView();
    QWidget* _buildEmptyView();
    void _redraw();
    void _redrawCards();
    void _giveFocusBack(IdentityCard* card, const QString& part);
    void _placeFloatingButton();
    void _replaceById(const Identity& identity);
    void _showStored(const QList<Identity>& stored);
    void _present(QDialog* dialog);

    IdentityService& _identityService;
    ProfileService& _profileService;
    QList<Identity> _identities;
    bool _isLoading = true;
    bool _isAuthEnabled = false;
    bool _isAuthenticating = false;
    QString _authMethod = QStringLiteral("biometric");
    Problem _problem = Problem::None;
    const bool _biometricAvailable;
    bool _obscureNewPassword = true;

    AppBar* _appBar = nullptr;
    QStackedWidget* _views = nullptr;
    QPushButton* _authButton = nullptr;
    QVBoxLayout* _cards = nullptr;
    QPushButton* _addButton = nullptr;
    QLabel* _problemTitle = nullptr;
    QLabel* _problemText = nullptr;
    QPushButton* _problemPrimary = nullptr;
    QPushButton* _problemSecondary = nullptr;
};
