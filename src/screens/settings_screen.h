#pragma once

#include "models/node_settings.h"
#include "services/mining_policy.h"
#include "ui/confirmation_dialog.h"
#include "widgets/mining_power_panel.h"

#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class AppBar;
class Autostart;
class MiningPolicyService;
class BusyButton;
class IdentityService;
class LabeledField;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class SwitchTile;

// The node connection, the cores to mine with, the mining power and the policies that
// step aside for the user, the battery and the clock, starting with the desktop,
// auto-start, keeping the computer awake while mining, and the password gate in front
// of the identities. Node and mining settings take effect when saved (leaving with
// unsaved ones asks first); each change to the gate is stored at once, through its own
// confirmation.
//
// Named parts: settingsScreen, settingsAppBar (backAction, saveAction), loadingView,
// settingsForm with hostField, portField, usernameField, passwordField (each a
// LabeledField), sslTile, connectionPreview, testConnectionButton, connectionTestResult,
// identityTile, coresLabel, maxCoresLabel, coresSlider, miningPowerPanel, authTile, fingerprintTile,
// fingerprintCheck, passwordTile, passwordCheck, changePasswordButton, autoStartTile,
// keepAwakeTile.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // What the mining power part of the page works with, handed down from main.
    struct Power {
        MiningPolicyService& policy; // its settings are the ones the page edits
        Autostart& autostart;
        MiningPowerPanel::Facilities facilities;
    };

    explicit SettingsScreen(Power power, QWidget* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    const NodeSettings& settings() const { return _settings; }
    QString _getConnectionPreview() const;
    void _connectionEdited();
    // The form or the record differ from what is stored.
    bool hasUnsavedChanges() const;
    // Back to the previous page, asking first when there are unsaved changes.
    QCoro::Task<void> leave();
    // True when nothing is unsaved or the user chose to discard it.
    QCoro::Task<bool> mayLeave();

private:
    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> _loadSecuritySettings();
    // The mining power's part (settings_screen_power.cpp).
    QCoro::Task<void> _loadStartWithDesktop();
    // Stores and applies the power settings and the autostart entry; false when the
    // user must correct the form first or a write failed (said in a message).
    QCoro::Task<bool> _savePower();
    bool _powerEdited() const;
    QCoro::Task<void> _saveSettings();
    QCoro::Task<void> _testConnection();
    bool _validate();
    // The record with the text fields written into it.
    NodeSettings _formSettings() const;

    // The gate's flows (settings_screen_security.cpp).
    QCoro::Task<void> _onAuthenticationSwitched(bool on);
    QCoro::Task<void> _onFingerprintSwitched(bool on);
    QCoro::Task<void> _onPasswordSwitched(bool on);
    QCoro::Task<void> _turnGateOff();
    QCoro::Task<bool> _confirmSwitch(ConfirmationDialog::Texts texts, QString objectName);
    QCoro::Task<void> _enableWith(QString method, QString message);
    QCoro::Task<void> _changePassword();
    QCoro::Task<bool> _showSetPasswordDialog();
    QCoro::Task<bool> _showAuthConfirmationDialog();
    QCoro::Task<bool> _passwordForGate();
    QCoro::Task<std::optional<bool>> _hasPassword();

    // Drawing (settings_screen_layout.cpp).
    void _build();
    QWidget* _buildConnection();
    QWidget* _buildMining();
    QWidget* _buildSecurityCard();
    QWidget* _buildBehaviour();
    SwitchTile* _recordTile(const QString& title, const QString& subtitle, bool NodeSettings::*flag,
                            QWidget* parent);
    void _fillFields();
    void _redraw();

    IdentityService& _identityService;
    Power _power;
    std::optional<bool> _startsWithDesktop; // as stored; none until read
    NodeSettings _settings;
    NodeSettings _stored;
    bool _isLoading = true;
    bool _obscureNewPassword = true;
    bool _authEnabled = false;
    bool _biometricAvailable = false;
    QString _authMethod = QStringLiteral("biometric");

    AppBar* _appBar = nullptr;
    QStackedWidget* _views = nullptr;
    LabeledField* _host = nullptr;
    LabeledField* _port = nullptr;
    LabeledField* _username = nullptr;
    LabeledField* _password = nullptr;
    SwitchTile* _ssl = nullptr;
    QLabel* _preview = nullptr;
    BusyButton* _testButton = nullptr;
    QLabel* _testResult = nullptr;
    QLabel* _coresLabel = nullptr;
    QSlider* _cores = nullptr;
    MiningPowerPanel* _powerPanel = nullptr;
    SwitchTile* _auth = nullptr;
    SwitchTile* _fingerprint = nullptr;
    QLabel* _fingerprintCheck = nullptr;
    SwitchTile* _passwordMethod = nullptr;
    QLabel* _passwordCheck = nullptr;
    QPushButton* _changePasswordButton = nullptr;
    SwitchTile* _autoStart = nullptr;
    SwitchTile* _keepAwake = nullptr;
};
