#include "widgets/create_mining_job_dialog.h"

#include "models/mining_job.h"
#include "services/identity_service.h"
#include "services/node_service.h"
#include "services/profile_service.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "utils/start_detached.h"
#include "widgets/busy_button.h"
#include "widgets/drop_down.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr int kPreferredWidth = 560;
constexpr qint64 kLowestDifficulty = 6;
// A ticket hash has 64 hexadecimal digits: more leading zeros can never be met.
constexpr qint64 kHighestDifficulty = 64;
// The ticket keeps heights and nonces in 4 bytes; anything larger is not what it mines.
constexpr qint64 kLargest32Bit = 4294967295;

// Integers are read as typed; a field that holds anything else is not a number.
std::optional<qint64> integerOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool isEmpty(const QString& text)
{
    return text.isEmpty();
}

// Anchored at both ends of the text, so a trailing line break cannot slip through.
std::function<bool(const QString&)> notMatching(const QString& pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return [expression](const QString& text) { return !expression.match(text).hasMatch(); };
}

std::function<bool(const QString&)> notIntegerAtLeast(qint64 lowest)
{
    return [lowest](const QString& text) {
        const auto value = integerOf(text);
        return !value || *value < lowest;
    };
}

std::function<bool(const QString&)> integerAbove(qint64 highest)
{
    return [highest](const QString& text) {
        const auto value = integerOf(text);
        return value && *value > highest;
    };
}

// The nonces may stay empty; anything typed must be a whole number from zero up.
bool typedButNotANonce(const QString& text)
{
    return !text.isEmpty() && notIntegerAtLeast(0)(text);
}

// Hex digits come in pairs, one byte each; an odd count cannot be decoded.
bool oddDigitCount(const QString& text)
{
    const qsizetype digits = text.startsWith(QLatin1String("0x")) ? text.size() - 2 : text.size();
    return digits % 2 != 0;
}

QLabel* roleLabel(const QString& text, const char* role, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setProperty("role", role);
    return label;
}

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

const QString CreateMiningJobDialog::kZeroOwner = QString(40, '0');

CreateMiningJobDialog::CreateMiningJobDialog(SubmitCallback onSubmit, QWidget* parent)
    : QDialog(parent)
    , _onSubmit(std::move(onSubmit))
    , _identityService(IdentityService::_instance())
    , _profileService(ProfileService::instance())
    , _nodeService(std::make_shared<NodeService>())
{
    setObjectName("createMiningJobDialog");
    setWindowTitle("Create Mining Job");
    setAttribute(Qt::WA_DeleteOnClose);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(24, 20, 24, 20);
    form->setSpacing(12);
    // The window's own frame carries the title and the close button.
    _addJobFields(form);
    _addNonceFields(form);
    form->addSpacing(8);
    form->addLayout(_buttonRow());
    resize(kPreferredWidth, sizeHint().height());
    _hashField->setFocus(); // typing starts in the first field
    _hashField->installEventFilter(this);
}

void CreateMiningJobDialog::_addJobFields(QBoxLayout* form)
{
    const QString hexMessage = "Invalid hex string";
    _hashField = _addLineField(form, "hashField", "Supported Hash",
        "64-character hex string with 0x prefix",
        {{isEmpty, "Please enter supported hash"},
            {[](const QString& text) { return !text.startsWith("0x"); }, "Hash must start with 0x"},
            {[](const QString& text) { return text.size() != 66; },
                "Hash must be 64 characters long (excluding 0x)"},
            {notMatching("0x[0-9a-fA-F]{64}"), hexMessage}});
    _hashField->setText("0x" + QString(64, '0'));
    _hashField->setCursorPosition(0); // show the prefix, not the tail of the zeros
    const QString evenMessage = "Hex string must have an even number of digits";
    _fetchButton = new BusyButton(Icons::refresh(Look::kSeed), "Fetch", this);
    _fetchButton->setObjectName("fetchLeaderButton");
    _fetchButton->setProperty("role", "secondary");
    _fetchButton->setToolTip("Ask the node for the leader to support and the block height");
    connect(_fetchButton, &QPushButton::clicked, this,
        [this] { startDetached(_fetchLeaderInfo(), QStringLiteral("Fetching the leader")); });
    _leaderField = _addLineField(form, "leaderField", "Leader", "Hex string",
        {{isEmpty, "Please enter leader"}, {notMatching("[0-9a-fA-F]+"), hexMessage},
            {oddDigitCount, evenMessage}},
        _fetchButton);
    _heightField = _addLineField(form, "heightField", "Block Height", {},
        {{isEmpty, "Please enter block height"},
            {[](const QString& text) { return !integerOf(text); }, "Please enter a valid number"},
            {[](const QString& text) { return *integerOf(text) < 0 || *integerOf(text) > kLargest32Bit; },
                "Block height must be between 0 and 4294967295"}});
    // The worker decodes the address as the ticket's owner: it must be hex, as
    // everywhere a ticket field is, with the optional "0x" the ticket code accepts.
    _unlockButton = new QPushButton(Icons::lock(Look::kSeed), "Unlock", this);
    _unlockButton->setObjectName("unlockIdentitiesButton");
    _unlockButton->setProperty("role", "secondary");
    _unlockButton->setToolTip("Enter your password to use your default identity");
    _unlockButton->hide();
    connect(_unlockButton, &QPushButton::clicked, this,
        [this] { startDetached(_unlockIdentities(), QStringLiteral("Unlocking the identities")); });
    const auto lockedAndEmpty = [this](const QString& text) { return _identitiesLocked && text.isEmpty(); };
    _rewardAddressField = _addLineField(form, "rewardAddressField", "Mining Reward Address",
        "Address that will receive mining rewards",
        {{lockedAndEmpty, "Unlock your identities to use your default one, or enter a reward address"},
            {isEmpty, "Please enter a reward address"}, {notMatching("(0x)?[0-9a-fA-F]+"), hexMessage},
            {oddDigitCount, evenMessage}},
        _unlockButton);
    _rewardAddressCaption = _fields.back().caption;
    _addRewardAddressWarning(form);
    _addRewardTypeField(form);
    _difficultyField = _addLineField(form, "difficultyField",
        "Difficulty (starting from 6 leading zeros)", {},
        {{isEmpty, "Please enter difficulty"},
            {notIntegerAtLeast(kLowestDifficulty), "Difficulty must be >= 6"},
            {integerAbove(kHighestDifficulty), "Difficulty must be <= 64"}});
    _difficultyField->setText(QString::number(kLowestDifficulty));
    // A hint for on-screen keyboards only: a validator would stop users typing the very
    // text the messages exist to explain.
    _heightField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _difficultyField->setInputMethodHints(Qt::ImhDigitsOnly);
}

void CreateMiningJobDialog::_addNonceFields(QBoxLayout* form)
{
    const QString nonceMessage = "Please enter a valid positive number";
    auto* nonces = new QHBoxLayout;
    nonces->setSpacing(16);
    const QString tooLargeMessage = "Nonce must be at most 4294967295";
    // An empty end is the open end, 2147483647: a start past it would leave nothing to mine.
    _startNonceField = _addLineField(nonces, "startNonceField", "Start Nonce (Optional)",
        "Defaults to 0 if empty",
        {{typedButNotANonce, nonceMessage}, {integerAbove(kLargest32Bit), tooLargeMessage},
            {[this](const QString& text) {
                 const auto start = integerOf(text);
                 return start && *start > MiningJob::kOpenEndNonce && _endNonceField->text().isEmpty();
             },
                QStringLiteral("Above %1, enter an end nonce too").arg(MiningJob::kOpenEndNonce)}});
    _endNonceField = _addLineField(nonces, "endNonceField", "End Nonce (Optional)",
        "Mine until found if empty",
        {{typedButNotANonce, nonceMessage}, {integerAbove(kLargest32Bit), tooLargeMessage},
            {[this](const QString& text) {
                 const auto start = integerOf(_startNonceField->text());
                 const auto end = integerOf(text);
                 return start && end && *start >= *end;
             },
                "Must be greater than start nonce"}});
    form->addLayout(nonces);
    for (QLineEdit* numeric : {_startNonceField, _endNonceField})
        numeric->setInputMethodHints(Qt::ImhDigitsOnly);
}

QLineEdit* CreateMiningJobDialog::_addLineField(QBoxLayout* into, const QString& name,
    const QString& label, const QString& caption, std::vector<Rule> rules, QWidget* trailing)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(edit, 1);
    if (trailing)
        row->addWidget(trailing);
    _addField(into, row, {edit, [edit] { return edit->text(); }, std::move(rules)}, label, caption);
    return edit;
}

void CreateMiningJobDialog::_addRewardTypeField(QBoxLayout* into)
{
    _rewardTypeCombo = new DropDown(this);
    _rewardTypeCombo->setObjectName("rewardTypeCombo");
    _rewardTypeCombo->addItem("Reputation Points", QStringLiteral("0"));
    _rewardTypeCombo->addItem("Coins", QStringLiteral("1"));
    _reputationBadge = roleLabel("100% Efficiency", "badge", "reputationBadge", this);
    _coinBadge = roleLabel({}, "badge", "coinBadge", this);
    _showCoinEfficiency();
    connect(_rewardTypeCombo, &QComboBox::currentIndexChanged, this, [this] {
        _rewardType = _rewardTypeCombo->currentData().toString();
        _showBadgeOfSelection();
    });
    _showBadgeOfSelection();

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(_rewardTypeCombo, 1);
    row->addWidget(_reputationBadge);
    row->addWidget(_coinBadge);
    _addField(into, row,
        {_rewardTypeCombo, [this] { return _rewardType; }, {{isEmpty, "Please select a reward type"}}},
        "Reward Type", {});
}

// Label above the input, caption and message below it: the column every field shares.
void CreateMiningJobDialog::_addField(QBoxLayout* into, QLayout* inputRow, Field field,
    const QString& label, const QString& caption)
{
    const QString name = field.input->objectName();
    auto* title = new QLabel(label, this);
    title->setObjectName(name + "Label");
    title->setBuddy(field.input);
    field.caption = caption.isEmpty() ? nullptr : roleLabel(caption, "caption", name + "Caption", this);
    field.error = roleLabel({}, "fieldError", name + "Error", this);
    field.error->hide();

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(title);
    column->addLayout(inputRow);
    // Captions and messages stay on one line: a wrapped label in a window is not given the
    // height it needs when the user narrows the window, and these texts are short.
    for (QLabel* below : {field.caption, field.error}) {
        if (below)
            column->addWidget(below);
    }
    into->addLayout(column, 1);
    _fields.push_back(std::move(field));
}

QLayout* CreateMiningJobDialog::_buttonRow()
{
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancelButton");
    cancel->setProperty("role", "secondary");
    // Enter presses the focused button: on Cancel it cancels. Elsewhere it is Create.
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* create = new QPushButton("Create", this);
    create->setObjectName("createButton");
    create->setProperty("role", "primary");
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &CreateMiningJobDialog::_create);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(create);
    return row;
}

void CreateMiningJobDialog::_showBadgeOfSelection()
{
    _reputationBadge->setVisible(_rewardType == "0");
    _coinBadge->setVisible(_rewardType == "1");
}

bool CreateMiningJobDialog::_validate()
{
    QWidget* firstInvalid = nullptr;
    for (const Field& field : _fields) {
        const QString text = field.text();
        const auto broken = std::find_if(field.rules.begin(), field.rules.end(),
            [&text](const Rule& rule) { return rule.fails(text); });
        _showError(field, broken == field.rules.end() ? QString() : broken->message);
        if (broken != field.rules.end() && !firstInvalid)
            firstInvalid = field.input;
    }
    // Messages come and go; the dialog follows its content rather than leaving gaps.
    layout()->activate();
    resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
    if (firstInvalid)
        firstInvalid->setFocus();
    return !firstInvalid;
}

void CreateMiningJobDialog::_showError(const Field& field, const QString& message)
{
    field.error->setText(message);
    field.error->setVisible(!message.isEmpty());
    // The message stands where the caption was, so the form grows by as little as it can.
    if (field.caption)
        field.caption->setVisible(message.isEmpty());
    field.input->setProperty("invalid", !message.isEmpty());
    repolish(field.input);
}

void CreateMiningJobDialog::_create()
{
    if (!_onSubmit || !_validate())
        return;
    const auto nonceOr = [](const QLineEdit* field, qint64 whenEmpty) {
        return field->text().isEmpty() ? whenEmpty : *integerOf(field->text());
    };
    // Taken out first: the callback runs at most once, however often "Create" fires.
    const SubmitCallback submit = std::exchange(_onSubmit, nullptr);
    submit(_hashField->text(), _leaderField->text(), _rewardAddressField->text(),
        *integerOf(_heightField->text()), _rewardType, *integerOf(_difficultyField->text()),
        nonceOr(_startNonceField, 0), nonceOr(_endNonceField, MiningJob::kOpenEndNonce));
    accept();
}

// Focus selects the whole pre-filled hash, so typing or pasting replaces it; the view
// then stays at its start ("0x…"), where it would otherwise jump to the end.
bool CreateMiningJobDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _hashField && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, _hashField, [field = _hashField] {
            if (field->selectedText() == field->text())
                field->setSelection(int(field->text().size()), -int(field->text().size()));
        });
    }
    return QDialog::eventFilter(watched, event);
}
