// How the settings page is laid out, and how it shows its state.
#include "screens/settings_screen.h"

#include "app/miner_app.h"
#include "screens/identity_screen.h"
#include "ui/icons.h"
#include "utils/start_detached.h"
#include "ui/look.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/busy_spinner.h"
#include "widgets/labeled_field.h"
#include "widgets/password_field.h"
#include "widgets/picked_slider.h"
#include "widgets/switch_tile.h"

#include <QAction>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Creates the settings page's widgets once and afterwards keeps them in step with the page's
// state. _build assembles an app bar over a stack of a loading view and the form, whose sections
// come from one builder each. The SSL, cores and behaviour controls write into _settings and call
// _redraw, which copies the state back into the widgets; the text fields hold their own text until
// _formSettings reads it. The security switches start coroutines instead and leave _settings
// alone. The widget members are null until _build has run, so it has to come before _redraw and
// _fillFields.
constexpr int kFormWidth = 720;

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "settingsHeading");
    return label;
}

// The object name tells one card from another, while the role is the same on them all, so a style
// rule on the role reaches the security card and the method cards inside it alike.
QFrame* card(QWidget* parent, const QString& objectName = QStringLiteral("settingsCard"))
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("role", "settingsCard");
    return frame;
}

QLabel* iconLabel(const QIcon& icon, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(size, size));
    return label;
}

// One way to authenticate: its icon, its switch tile, and a check while it is the
// one in use.
QFrame* methodCard(const QIcon& icon, SwitchTile* tile, QLabel* check, QWidget* parent)
{
    QFrame* frame = card(parent, QStringLiteral("methodCard"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, 26, frame));
    row->addWidget(tile, 1);
    check->setPixmap(Icons::checkCircle(Look::kSuccess).pixmap(18, 18));
    // The check comes in without a parent and finds its place in the tile here. This has to happen
    // before _redraw calls setVisible on it, because a label without a parent would open as a
    // window of its own.
    tile->addBesideTitle(check);
    return frame;
}

} // namespace

void SettingsScreen::_build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _appBar = new AppBar(QStringLiteral("Node Settings"), true, this);
    _appBar->setObjectName("settingsAppBar");
    // leave() is a coroutine that may wait for the user's answer to a dialog. A slot cannot await
    // it, so it is started detached, as are the other flows on this page.
    connect(_appBar, &AppBar::backRequested, this, [this] { startDetached(leave(), QStringLiteral("Leaving the settings")); });
    QAction* save = _appBar->addAction(Icons::save(Qt::white), QStringLiteral("Save Settings"), "saveAction",
                                       QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { startDetached(_saveSettings(), QStringLiteral("Saving the settings")); });
    column->addWidget(_appBar);

    _views = new QStackedWidget(this);
    auto* loading = new QWidget(_views);
    loading->setObjectName("loadingView");
    (new QVBoxLayout(loading))->addWidget(new BusySpinner(36, loading), 0, Qt::AlignCenter);
    // The order of the two addWidget calls on the stack matters: this page gets index 0 and the
    // scroll area below gets index 1, and _redraw picks between them by these numbers.
    _views->addWidget(loading);

    auto* scroll = new QScrollArea(_views);
    scroll->setObjectName("settingsScroll");
    // The scroll area stretches its content to the width of the viewport. Without this, centre
    // would stay at its size hint and the stretches around the form would have no spare width to
    // share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget;
    form->setObjectName("settingsForm");
    form->setMaximumWidth(kFormWidth);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(20, 16, 20, 24);
    sections->setSpacing(12);
    // The builders return widgets without a parent. Adding them to this layout, which is already
    // set on form, makes form their parent, and form itself passes to centre and centre to the
    // scroll area in the same way.
    sections->addWidget(_buildConnection());
    sections->addWidget(_buildMining());
    sections->addWidget(heading(QStringLiteral("Security Settings"), form));
    sections->addWidget(_buildSecurityCard());
    sections->addWidget(_buildBehaviour());
    sections->addStretch(1);
    // The form keeps a readable width on a wide window, centred.
    auto* centre = new QWidget;
    centre->setObjectName("settingsCentre");
    auto* centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    // The stretches are 1, 100 and 1, so the form takes nearly all the width until it meets its
    // maximum. In a viewport 1000 wide its share would be about 980, it stops at 720, and the
    // remaining 280 is split into 140 on each side.
    centring->addWidget(form, 100);
    centring->addStretch(1);
    scroll->setWidget(centre);
    _views->addWidget(scroll);
    column->addWidget(_views, 1);
}

// Text typed here is not copied into _settings as it changes: _formSettings reads the fields when
// the preview, a test, a save or the check for unsaved changes needs them. The SSL switch does
// write to _settings at once, and reaches the same callers because _formSettings starts from a
// copy of that record.
QWidget* SettingsScreen::_buildConnection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Quorix Node Connection"), section));
    _host = new LabeledField(QStringLiteral("Host"),
                             QStringLiteral("e.g., localhost or %1").arg(QString::fromLatin1(NodeSettings::kDefaultHost)),
                             new QLineEdit, section);
    _host->setObjectName("hostField");
    _port = new LabeledField(QStringLiteral("Port"), QStringLiteral("Default: 443"), new QLineEdit, section);
    _port->setObjectName("portField");
    // This is a hint to on-screen keyboards and not a filter, so "abc" or 70000 can still be
    // entered. _validate refuses both before a save or a test, and _formSettings puts 443 in their
    // place meanwhile.
    _port->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    _username = new LabeledField(QStringLiteral("Username (Optional)"),
                                 QStringLiteral("RPC username if authentication is required"), new QLineEdit, section);
    _username->setObjectName("usernameField");
    _password = new LabeledField(QStringLiteral("Password (Optional)"),
                                 QStringLiteral("RPC password if authentication is required"), new PasswordField, section);
    _password->setObjectName("passwordField");
    for (LabeledField* field : {_host, _port, _username, _password}) {
        column->addWidget(field);
        // textChanged also fires for setText, so _fillFields brings the preview up to date through
        // this too. The slot uses _preview and _testResult, which are created further down, so the
        // fields must stay untouched until this builder has finished.
        connect(field->input(), &QLineEdit::textChanged, this, &SettingsScreen::_connectionEdited);
    }
    _ssl = new SwitchTile(QStringLiteral("Use SSL"), QStringLiteral("Enable for HTTPS connection"), section);
    _ssl->setObjectName("sslTile");
    connect(_ssl, &SwitchTile::toggled, this, [this](bool on) {
        _settings.useSsl = on;
        _redraw();
        // _redraw has already refreshed the preview; this call is needed to clear the result of a
        // test made with the previous SSL choice.
        _connectionEdited();
    });
    column->addWidget(_ssl);

    column->addWidget(heading(QStringLiteral("Connection Preview"), section));
    _preview = new QLabel(section);
    _preview->setObjectName("connectionPreview");
    _preview->setProperty("role", "previewBox");
    _preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The preview can be selected and copied. A password appears in it as eight asterisks whatever
    // its length, and an empty one as nothing.
    _preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_preview);
    _testButton = new BusyButton(Icons::sync(Look::kSeed), QStringLiteral("Test connection"), section);
    _testButton->setObjectName("testConnectionButton");
    _testButton->setToolTip(QStringLiteral("Ask the node in the fields above for its height, without saving"));
    connect(_testButton, &QPushButton::clicked, this,
            [this] { startDetached(_testConnection(), QStringLiteral("Testing the connection")); });
    _testResult = new QLabel(section);
    _testResult->setObjectName("connectionTestResult");
    _testResult->setWordWrap(true);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(_testButton);
    testRow->addWidget(_testResult, 1);
    column->addLayout(testRow);
    return section;
}

QWidget* SettingsScreen::_buildMining()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("Mining Settings"), section));

    auto* tile = new QPushButton(section);
    tile->setObjectName("identityTile");
    tile->setProperty("role", "navigationTile");
    tile->setCursor(Qt::PointingHandCursor);
    auto* title = new QLabel(QStringLiteral("Identity Management"), tile);
    title->setProperty("role", "tileTitle");
    auto* subtitle = new QLabel(QStringLiteral("Create and manage Quorix identities for mining rewards"), tile);
    // Its text is in labels of its own, which a screen reader does not take for the button's.
    tile->setAccessibleName(title->text());
    tile->setAccessibleDescription(subtitle->text());
    subtitle->setProperty("role", "tileSubtitle");
    subtitle->setWordWrap(true); // a narrow window shows it on two lines rather than cut
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(title);
    text->addWidget(subtitle);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(Icons::people(Look::kSeed), 24, tile));
    row->addLayout(text, 1);
    row->addWidget(iconLabel(Icons::chevronRight(Look::kNeutral), 18, tile));
    for (QLabel* part : tile->findChildren<QLabel*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setMinimumHeight(row->sizeHint().height());
    connect(tile, &QPushButton::clicked, this, [this] {
        if (MinerApp* app = MinerApp::of(this))
            app->push(new IdentityScreen);
    });
    column->addWidget(tile);

    _coresLabel = new QLabel(section);
    _coresLabel->setObjectName("coresLabel");
    _coresLabel->setProperty("role", "figure");
    const int max = NodeSettings::getMaxCpuCores();
    auto* maxLabel = new QLabel(QStringLiteral("Max: %1").arg(max), section);
    maxLabel->setObjectName("maxCoresLabel");
    auto* coresRow = new QHBoxLayout;
    coresRow->addWidget(_coresLabel, 1);
    coresRow->addWidget(maxLabel);
    column->addLayout(coresRow);
    _cores = new PickedSlider(Qt::Horizontal, section);
    _cores->setObjectName("coresSlider");
    _cores->setAccessibleName(QStringLiteral("CPU Cores for Mining"));
    _cores->setRange(1, max);
    _cores->setSingleStep(1);
    _cores->setPageStep(1);
    _cores->setTickPosition(QSlider::TicksBelow);
    _cores->setTickInterval(1);
    _cores->setEnabled(max > 1);
    connect(_cores, &QSlider::valueChanged, this, [this](int value) {
        _settings.cpuCores = value;
        _redraw();
    });
    // While dragged, the value stands by the handle.
    connect(_cores, &QSlider::sliderMoved, this, [this](int value) {
        QToolTip::showText(QCursor::pos(), QString::number(value), _cores);
    });
    column->addWidget(_cores);
    auto* note = new QLabel(QStringLiteral("Each core runs one worker. How much of each it takes is the mining "
                                           "power below: gently a small share, at full speed all of it."),
                            section);
    note->setProperty("role", "caption");
    note->setWordWrap(true);
    column->addWidget(note);
    _powerPanel = new MiningPowerPanel(_power.facilities, section);
    connect(_powerPanel, &MiningPowerPanel::edited, this, [this] { _redraw(); });
    column->addWidget(_powerPanel);
    return section;
}

// The switches here act on the gate's own state, _authEnabled and _authMethod, which is no part of
// NodeSettings. Saving the form does not cover them, and hasUnsavedChanges does not count them.
QWidget* SettingsScreen::_buildSecurityCard()
{
    QFrame* frame = card(nullptr, QStringLiteral("securityCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(8);
    _auth = new SwitchTile(QStringLiteral("Enable Authentication"),
                           QStringLiteral("Protect your identities with authentication"), frame);
    _auth->setObjectName("authTile");
    connect(_auth, &SwitchTile::toggled, this,
            [this](bool on) { startDetached(_onAuthenticationSwitched(on), QStringLiteral("Switching authentication")); });
    column->addWidget(_auth);
    auto* divider = new QFrame(frame);
    divider->setProperty("role", "divider");
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* method = new QLabel(QStringLiteral("Authentication Method"), frame);
    method->setProperty("role", "fieldLabel");
    column->addWidget(method);

    // The subtitle starts empty because its wording depends on _biometricAvailable, which _redraw
    // turns into text.
    _fingerprint = new SwitchTile(QStringLiteral("Fingerprint Authentication"), QString(), frame);
    _fingerprint->setObjectName("fingerprintTile");
    _fingerprintCheck = new QLabel;
    _fingerprintCheck->setObjectName("fingerprintCheck");
    connect(_fingerprint, &SwitchTile::toggled, this,
            [this](bool on) { startDetached(_onFingerprintSwitched(on), QStringLiteral("Switching fingerprint authentication")); });
    column->addWidget(methodCard(Icons::fingerprint(Look::kSeed), _fingerprint, _fingerprintCheck, frame));

    _passwordMethod = new SwitchTile(QStringLiteral("Password Authentication"),
                                     QStringLiteral("Use a password to protect your identities"), frame);
    _passwordMethod->setObjectName("passwordTile");
    _passwordCheck = new QLabel;
    _passwordCheck->setObjectName("passwordCheck");
    connect(_passwordMethod, &SwitchTile::toggled, this,
            [this](bool on) { startDetached(_onPasswordSwitched(on), QStringLiteral("Switching password authentication")); });
    column->addWidget(methodCard(Icons::password(Look::kSeed), _passwordMethod, _passwordCheck, frame));

    _changePasswordButton = new QPushButton(QStringLiteral("Change Password"), frame);
    Icons::putBeforeText(_changePasswordButton, Icons::password(Look::kSeed));
    _changePasswordButton->setObjectName("changePasswordButton");
    _changePasswordButton->setProperty("role", "secondary");
    connect(_changePasswordButton, &QPushButton::clicked, this,
            [this] { startDetached(_changePassword(), QStringLiteral("Changing the password")); });
    column->addWidget(_changePasswordButton, 0, Qt::AlignLeft);
    return frame;
}

QWidget* SettingsScreen::_buildBehaviour()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(heading(QStringLiteral("Application Behavior"), section));
    _autoStart = _recordTile(QStringLiteral("Auto-start Mining Jobs"),
                             QStringLiteral("Automatically resume mining jobs when the app opens"),
                             &NodeSettings::autoStartJobs, section);
    _autoStart->setObjectName("autoStartTile");
    column->addWidget(_autoStart);
    _keepAwake = _recordTile(QStringLiteral("Keep the computer awake while mining"),
                             QStringLiteral("Stop the computer from sleeping while a job runs"),
                             &NodeSettings::keepAwakeWhileMining, section);
    _keepAwake->setObjectName("keepAwakeTile");
    column->addWidget(_keepAwake);
    return section;
}

// A switch over one flag of the record being edited: it takes effect when saved.
SwitchTile* SettingsScreen::_recordTile(const QString& title, const QString& subtitle,
                                        bool NodeSettings::*flag, QWidget* parent)
{
    auto* tile = new SwitchTile(title, subtitle, parent);
    // The pointer to member is captured by value, so one handler serves whichever flag the caller
    // names, such as &NodeSettings::autoStartJobs. The tile does not read the flag itself: a
    // further tile made this way also needs its own setChecked line in _redraw.
    connect(tile, &SwitchTile::toggled, this, [this, flag](bool on) {
        _settings.*flag = on;
        _redraw();
    });
    return tile;
}

// The text fields start from the loaded record; afterwards they are the user's.
void SettingsScreen::_fillFields()
{
    // Each setText that changes a field runs _connectionEdited while the later fields are still
    // unfilled. That does no harm to the record, because _formSettings works on a copy and
    // _settings keeps its loaded values for the lines that follow.
    _host->input()->setText(_settings.host);
    _port->input()->setText(QString::number(_settings.port));
    _username->input()->setText(_settings.username);
    _password->input()->setText(_settings.password);
    // _validate looks only at the errors of host and port, so this message does not stop a save or
    // a test.
    if (_settings.passwordUnreadable)
        _password->setError(QStringLiteral("The node password could not be read from the system keyring"));
}

// Writes the whole state into the widgets, so it can be called after any change, in whichever
// order the two loads finish. If the security settings arrive first, _isLoading is still true and
// the loading view stays. The text fields are left out on purpose: a late load or a flipped switch
// must not overwrite what the user is typing.
void SettingsScreen::_redraw()
{
    _views->setCurrentIndex(_isLoading ? 0 : 1);
    _appBar->setTitleVisible(!_isLoading);
    _appBar->setActionsVisible(!_isLoading);
    _ssl->setChecked(_settings.useSsl);
    _preview->setText(_getConnectionPreview());
    _coresLabel->setText(QStringLiteral("CPU Cores for Mining: %1").arg(_settings.cpuCores));
    if (_cores->value() != _settings.cpuCores) {
        // Without the block, setValue would emit valueChanged, whose handler writes to _settings
        // and calls _redraw again from inside this one. With 6 in the record and the slider at 1,
        // the slider moves to 6 silently.
        const QSignalBlocker quiet(_cores);
        _cores->setValue(_settings.cpuCores);
    }
    _autoStart->setChecked(_settings.autoStartJobs);
    _keepAwake->setChecked(_settings.keepAwakeWhileMining);

    // At most one method counts as on, and neither while the gate is off, whatever _authMethod
    // holds; it starts as "biometric" with the gate off. With the gate on and "password" stored,
    // the password tile, its check and the Change Password button show, and the fingerprint tile
    // is off.
    const bool biometricOn = _authEnabled && _authMethod == u"biometric";
    const bool passwordOn = _authEnabled && _authMethod == u"password";
    _auth->setChecked(_authEnabled);
    _fingerprint->setChecked(biometricOn);
    _fingerprint->setSwitchEnabled(_biometricAvailable);
    _fingerprint->subtitle()->setText(_biometricAvailable ? QStringLiteral("Use fingerprint to access identities")
                                                          : QStringLiteral("Fingerprint not available on this device"));
    _fingerprint->subtitle()->setProperty("tone", _biometricAvailable ? "normal" : "poor");
    // Setting a dynamic property does not make Qt evaluate style sheet rules again, so the label
    // is polished anew to pick up a rule that depends on tone.
    _fingerprint->subtitle()->style()->polish(_fingerprint->subtitle());
    _fingerprintCheck->setVisible(biometricOn);
    _passwordMethod->setChecked(passwordOn);
    _passwordCheck->setVisible(passwordOn);
    _changePasswordButton->setVisible(passwordOn);
}
