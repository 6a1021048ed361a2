#pragma once

#include "models/identity.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppBar;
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
// createIdentityButton; identityListView with an identityCard per identity),
// addIdentityButton (floating).
class IdentityScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Authentication, Empty, List };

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
    bool _listIsLocked() const;

    // Profile figures.
    QCoro::Task<void> _loadProfileInfo(Identity identity);
    QCoro::Task<void> _updateProfile(Identity identity);
    QCoro::Task<void> _updateAllIdentities();
    void _showIdentityDetailsModal(const Identity& identity);

    // Dialogs and bulk actions.
    QCoro::Task<void> _showAddIdentityDialog();
    QCoro::Task<void> _showImportIdentityDialog();
    QCoro::Task<void> _showEditIdentityNameDialog(Identity identity);
    QCoro::Task<void> _confirmDeleteIdentity(Identity identity);
    QCoro::Task<void> _setAsDefault(Identity identity);
    void _showExportDialog(const Identity& identity);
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
    void _placeFloatingButton();
    void _replaceById(const Identity& identity);
    void _present(QDialog* dialog);

    IdentityService& _identityService;
    ProfileService& _profileService;
    QList<Identity> _identities;
    bool _isLoading = true;
    bool _isAuthEnabled = false;
    bool _isAuthenticating = false;
    QString _authMethod = QStringLiteral("biometric");

    AppBar* _appBar = nullptr;
    QStackedWidget* _views = nullptr;
    QPushButton* _authButton = nullptr;
    QVBoxLayout* _cards = nullptr;
    QPushButton* _addButton = nullptr;
};
