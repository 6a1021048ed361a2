#include "screens/settings_screen.h"

#include "platform/preferences_store.h"
#include "services/identity_service.h"
#include "services/mining_policy_service.h"
#include "services/mining_service.h"
#include "services/node_service.h"
#include "ui/confirmation_dialog.h"
#include "ui/look.h"
#include "ui/navigation.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/labeled_field.h"
#include "widgets/snackbar.h"
#include "widgets/switch_tile.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kPortFallback = 443;

// The port the text stands for; none when it is not a whole number from 1 to 65535.
std::optional<int> portOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}
} // namespace

SettingsScreen::SettingsScreen(Power power, QWidget* parent)
    : QWidget(parent), _identityService(IdentityService::_instance()), _power(power)
{
    setObjectName("settingsScreen");
    _build();
    _redraw();
    // Both start once the page is made, and neither waits for the other.
    QTimer::singleShot(0, this, [this] {
        startDetached(_loadSettings(), QStringLiteral("Loading the settings"));
        startDetached(_loadSecuritySettings(), QStringLiteral("Loading the security settings"));
        startDetached(_loadStartWithDesktop(), QStringLiteral("Reading whether the miner starts with the desktop"));
    });
}

QCoro::Task<void> SettingsScreen::_loadSettings()
{
    QPointer<SettingsScreen> self(this);
    const NodeSettings loaded = co_await NodeSettings::load();
    if (!self)
        co_return;
    _settings = loaded;
    _stored = loaded;
    _isLoading = false;
    _fillFields();
    _powerPanel->setSettings(_power.policy.settings());
    _redraw();
}

QCoro::Task<void> SettingsScreen::_loadSecuritySettings()
{
    QPointer<SettingsScreen> self(this);
    IdentityService& store = _identityService; // members are gone once the page is
    const bool biometric = co_await store.isBiometricAvailable();
    const bool enabled = co_await store.isAuthenticationEnabled();
    const QString method = co_await store.getAuthMethod();
    if (!self)
        co_return;
    _biometricAvailable = biometric;
    _authEnabled = enabled;
    _authMethod = method;
    _redraw();
}

// The fields as typed, which is what "Test connection" asks; a port that is no number
// shows as typed rather than as the one it would fall back to.
QString SettingsScreen::_getConnectionPreview() const
{
    const NodeSettings form = _formSettings();
    const QString mask = form.password.isEmpty() ? QString() : QStringLiteral("********");
    const QString credentials = form.username.isEmpty() ? QString() : form.username + u':' + mask + u'@';
    const std::optional<int> port = portOf(_port->text());
    return QStringLiteral("%1://%2%3:%4")
        .arg(form.scheme(), credentials, form.host, port ? QString::number(*port) : _port->text().trimmed());
}

// A test's result speaks of the connection it tried, which a change of a field ends.
void SettingsScreen::_connectionEdited()
{
    _preview->setText(_getConnectionPreview());
    _testResult->clear();
}

bool SettingsScreen::_validate()
{
    _host->setError(_host->text().trimmed().isEmpty() ? QStringLiteral("Please enter host") : QString());
    if (_port->text().isEmpty())
        _port->setError(QStringLiteral("Please enter port"));
    else
        _port->setError(portOf(_port->text()) ? QString() : QStringLiteral("Please enter a valid port number (1-65535)"));
    return _host->error().isEmpty() && _port->error().isEmpty();
}

NodeSettings SettingsScreen::_formSettings() const
{
    NodeSettings form = _settings;
    form.host = _host->text().trimmed(); // spaces around it are no part of a host, as around the port
    form.port = portOf(_port->text()).value_or(kPortFallback);
    form.username = _username->text();
    form.password = _password->text();
    return form;
}

bool SettingsScreen::hasUnsavedChanges() const
{
    if (_isLoading)
        return false;
    NodeSettings form = _formSettings();
    // A port typed as something else than the stored one counts, even when it is invalid.
    return form != _stored || _port->text() != QString::number(_stored.port) || _powerEdited();
}

QCoro::Task<void> SettingsScreen::_saveSettings()
{
    if (!_validate() || !_powerPanel->validate())
        co_return;
    QPointer<SettingsScreen> self(this);
    _settings = _formSettings();
    const NodeSettings saving = _settings;
    // Settings the preferences could not write are kept in memory, and so in use: the
    // coordinator takes them too, and leaving the page does not ask to discard them.
    std::optional<QString> notWritten;
    try {
        co_await saving.save();
    } catch (const PreferencesStore::NotWritten& e) {
        notWritten = userText(e);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error saving settings: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
        co_return;
    }
    MiningService::instance().updateCpuCores(saving.cpuCores);
    MiningService::instance().updateKeepAwake(saving.keepAwakeWhileMining);
    if (!self)
        co_return;
    auto savingPower = _savePower();
    const bool powerSaved = co_await std::move(savingPower);
    if (!self || !powerSaved)
        co_return;
    _stored = saving;
    _redraw();
    if (notWritten)
        Snackbar::showMessage(this,
                              QStringLiteral("Error saving settings: %1 The settings are in use meanwhile and saved "
                                             "with the next change.")
                                  .arg(*notWritten),
                              Snackbar::Kind::Error, 8000);
    else
        Snackbar::showMessage(this, QStringLiteral("Settings saved successfully"), Snackbar::Kind::Success);
}

QCoro::Task<void> SettingsScreen::_testConnection()
{
    if (!_validate())
        co_return;
    QPointer<SettingsScreen> self(this);
    // A busy button is disabled, and Qt hands its focus on to the next control: it comes
    // back when the test ends, unless the user has moved it meanwhile.
    const bool hadFocus = _testButton->hasFocus();
    _testButton->setBusy(true);
    const QPointer<QWidget> handedTo = hadFocus ? QApplication::focusWidget() : nullptr;
    _testResult->clear();
    const NodeSettings tested = _formSettings();
    QString result;
    bool connected = false;
    try {
        NodeService node;
        auto asking = node.testConnection(tested);
        const qint64 height = co_await std::move(asking);
        result = QStringLiteral("Connected: height %1").arg(height);
        connected = true;
    } catch (const std::exception& e) {
        result = userText(e);
    }
    if (!self)
        co_return;
    _testButton->setBusy(false);
    if (hadFocus && QApplication::focusWidget() == handedTo)
        _testButton->setFocus(Qt::OtherFocusReason);
    if (_formSettings() != tested)
        co_return; // edited while the node was asked: the answer is not about these fields
    _testResult->setText(result);
    _testResult->setProperty("tone", connected ? "good" : "poor");
    _testResult->style()->polish(_testResult);
}

QCoro::Task<bool> SettingsScreen::mayLeave()
{
    if (!hasUnsavedChanges())
        co_return true;
    auto asking = ConfirmationDialog::ask(this,
                                          {.title = QStringLiteral("Discard unsaved changes?"),
                                           .message = QStringLiteral("Your node and mining settings have changes "
                                                                     "that are not saved. Leave without them?"),
                                           .confirm = QStringLiteral("Discard"),
                                           .cancel = QStringLiteral("Keep editing")},
                                          QStringLiteral("discardChangesDialog"));
    co_return co_await std::move(asking);
}

QCoro::Task<void> SettingsScreen::leave()
{
    QPointer<SettingsScreen> self(this);
    auto asking = mayLeave();
    const bool leaving = co_await std::move(asking);
    if (!self || !leaving)
        co_return;
    if (Navigation* navigation = Navigation::of(this))
        navigation->pop();
}
