#include "widgets/create_mining_job_dialog.h"

#include "models/job_field_validator.h"
#include "models/mining_job.h"
#include "services/identity_service.h"
#include "services/node_service.h"
#include "services/profile_service.h"
#include "ui/format.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "utils/start_detached.h"
#include "utils/ticket_odds.h"
#include "widgets/busy_button.h"
#include "widgets/drop_down.h"
#include "widgets/message_line.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr int kPreferredWidth = 560;
using Kind = JobFieldValidator::Field;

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
    form->addWidget(new MessageLine(this));
    form->addLayout(_buttonRow());
    resize(kPreferredWidth, sizeHint().height());
    _hashField->setFocus(); // typing starts in the first field
    _hashField->installEventFilter(this);
}

void CreateMiningJobDialog::_addJobFields(QBoxLayout* form)
{
    _hashField = _addLineField(form, "hashField", "Supported Hash", "64-character hex string with 0x prefix",
        Kind::Content);
    _hashField->setText("0x" + QString(64, '0'));
    _hashField->setCursorPosition(0); // show the prefix, not the tail of the zeros
    _fetchButton = new BusyButton(Icons::refresh(Look::kSeed), "Fetch", this);
    _fetchButton->setObjectName("fetchLeaderButton");
    _fetchButton->setProperty("role", "secondary");
    _fetchButton->setToolTip("Ask the node for the leader to support and the block height");
    connect(_fetchButton, &QPushButton::clicked, this,
        [this] { startDetached(_fetchLeaderInfo(), QStringLiteral("Fetching the leader")); });
    _leaderField = _addLineField(form, "leaderField", "Leader", "Hex string", Kind::Leader, _fetchButton);
    _heightField = _addLineField(form, "heightField", "Block Height", {}, Kind::Height);
    // The worker decodes the address as the ticket's owner: it must be hex, as
    // everywhere a ticket field is, with the optional "0x" the ticket code accepts.
    _unlockButton = new QPushButton(Icons::lock(Look::kSeed), "Unlock", this);
    _unlockButton->setObjectName("unlockIdentitiesButton");
    _unlockButton->setProperty("role", "secondary");
    _unlockButton->setToolTip("Enter your password to use your default identity");
    _unlockButton->hide();
    connect(_unlockButton, &QPushButton::clicked, this,
        [this] { startDetached(_unlockIdentities(), QStringLiteral("Unlocking the identities")); });
    _rewardAddressField = _addLineField(form, "rewardAddressField", "Mining Reward Address",
        "Address that will receive mining rewards", Kind::Owner, _unlockButton);
    _rewardAddressCaption = _fields.back().caption;
    _addRewardAddressWarning(form);
    _addRewardTypeField(form);
    _difficultyField = _addLineField(form, "difficultyField", "Difficulty (starting from 6 leading zeros)", " ",
        Kind::Difficulty);
    _difficultyCaption = _fields.back().caption;
    connect(_difficultyField, &QLineEdit::textChanged, this, &CreateMiningJobDialog::_showExpectedTime);
    _difficultyField->setText(QString::number(JobFieldValidator::kLowestDifficulty));
    // A hint for on-screen keyboards only: a validator would stop users typing the very
    // text the messages exist to explain.
    _heightField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _difficultyField->setInputMethodHints(Qt::ImhDigitsOnly);
}

void CreateMiningJobDialog::setMiningSpeeds(MiningSpeeds speeds)
{
    _speeds = speeds;
    _showExpectedTime();
}

// 16^difficulty attempts on average, at the power in force and at full speed.
void CreateMiningJobDialog::_showExpectedTime()
{
    const std::optional<qint64> difficulty = JobFieldValidator::wholeNumber(_difficultyField->text());
    const auto at = [&](double rate) {
        return difficulty ? TicketOdds::expectedSeconds(*difficulty, rate) : std::nullopt;
    };
    const std::optional<double> now = at(_speeds.now);
    const std::optional<double> full = at(_speeds.full);
    QString text;
    if (now && full && _speeds.full > _speeds.now)
        text = QStringLiteral("On average a ticket in about %1 at this power; about %2 at full speed")
                   .arg(Format::expectedTime(now), Format::expectedTime(full));
    else if (now)
        text = QStringLiteral("On average a ticket in about %1 at %2")
                   .arg(Format::expectedTime(now), _speeds.full > 0 && _speeds.now >= _speeds.full
                                                       ? QStringLiteral("full speed")
                                                       : QStringLiteral("this power"));
    _difficultyCaption->setText(text);
}

void CreateMiningJobDialog::_addNonceFields(QBoxLayout* form)
{
    auto* nonces = new QHBoxLayout;
    nonces->setSpacing(16);
    _startNonceField = _addLineField(nonces, "startNonceField", "Start Nonce (Optional)", "Defaults to 0 if empty",
        Kind::StartNonce);
    _endNonceField = _addLineField(nonces, "endNonceField", "End Nonce (Optional)", "Mine until found if empty",
        Kind::EndNonce);
    form->addLayout(nonces);
    // A nonce's message names it and its range: under the pair it has the form's width,
    // where half of it would cut the sentence short.
    for (auto field = _fields.end() - 2; field != _fields.end(); ++field) {
        for (int i = 0; i < nonces->count(); ++i)
            nonces->itemAt(i)->layout()->removeWidget(field->error);
        form->addWidget(field->error);
    }
    for (QLineEdit* numeric : {_startNonceField, _endNonceField})
        numeric->setInputMethodHints(Qt::ImhDigitsOnly);
}

QLineEdit* CreateMiningJobDialog::_addLineField(QBoxLayout* into, const QString& name,
    const QString& label, const QString& caption, JobFieldValidator::Field kind, QWidget* trailing)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(edit, 1);
    if (trailing)
        row->addWidget(trailing);
    _addField(into, row, {edit, kind}, label, caption);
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
    _addField(into, row, {_rewardTypeCombo, Kind::RewardType}, "Reward Type", {});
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

JobFieldValidator::Texts CreateMiningJobDialog::_texts() const
{
    return {.content = _hashField->text(),
        .leader = _leaderField->text(),
        .owner = _rewardAddressField->text(),
        .height = _heightField->text(),
        .rewardType = _rewardType,
        .difficulty = _difficultyField->text(),
        .startNonce = _startNonceField->text(),
        .endNonce = _endNonceField->text()};
}

// The gate keeps the identities closed: the reward address waits for Unlock or a typed one.
std::optional<QString> CreateMiningJobDialog::_messageOf(const Field& field, const JobFieldValidator::Texts& texts) const
{
    if (field.kind == Kind::Owner && _identitiesLocked && texts.owner.isEmpty())
        return QStringLiteral("Unlock your identities to use your default one, or enter a reward address");
    return JobFieldValidator::message(field.kind, texts);
}

bool CreateMiningJobDialog::_validate()
{
    const JobFieldValidator::Texts texts = _texts();
    QWidget* firstInvalid = nullptr;
    for (const Field& field : _fields) {
        const std::optional<QString> message = _messageOf(field, texts);
        _showError(field, message.value_or(QString()));
        if (message && !firstInvalid)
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
        return field->text().isEmpty() ? whenEmpty : *JobFieldValidator::wholeNumber(field->text());
    };
    // Taken out first: the callback runs at most once, however often "Create" fires.
    const SubmitCallback submit = std::exchange(_onSubmit, nullptr);
    submit(_hashField->text(), _leaderField->text(), _rewardAddressField->text(),
        *JobFieldValidator::wholeNumber(_heightField->text()), _rewardType,
        *JobFieldValidator::wholeNumber(_difficultyField->text()),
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
