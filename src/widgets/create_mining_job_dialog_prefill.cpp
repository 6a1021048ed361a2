/*
 * Fills the open dialog in the background through coroutines that showEvent starts side by side
 * and that write to the same dialog's fields, caption and badge. Each one takes a QPointer to the
 * dialog before its first co_await and tests it after waiting, before touching a member, because
 * the dialog may be deleted meanwhile. What a coroutine needs while it waits is kept as a local.
 * The identity path ends in a selected identity, the locked state, the all-zero owner or a caption
 * asking for an address; unlocking runs that path again.
 */
#include "widgets/create_mining_job_dialog.h"

#include "services/identity_service.h"
#include "services/node_service.h"
#include "services/profile_service.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "utils/json_fields.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/busy_button.h"
#include "widgets/password_dialog.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

struct Leader {
    QString leader;
    qint64 height = 0;
};

// Parses the whole answer before anything reaches the form, so an unreadable answer leaves both
// the leader and the height fields as they were.
Leader leaderOf(const NodeService::Json& result)
{
    const JsonFields fields(result, QStringLiteral("Supportable leader"));
    if (!fields.find("height"))
        fields.fail("height", QStringLiteral("is missing"));
    return Leader{.leader = fields.requiredText("leader"), .height = fields.integer("height")};
}

// Long enough to read the advice before it goes.
constexpr int kLeaderFailureMs = 8000;

// The node service's own failures (MinerError) are sentences: the node's refusal, its
// silence, an answer it should not have given. Anything else is the connection's, whose
// detail the service has logged.
QString leaderFailureText(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for another exception type instead of throwing,
    // so it serves as a plain type test.
    if (!dynamic_cast<const MinerError*>(&e))
        return QStringLiteral("The node could not be reached: check that it is running and its address in "
                              "Settings, then press Fetch again");
    return QStringLiteral("The node did not give the leader: %1").arg(userText(e));
}

} // namespace

void CreateMiningJobDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // std::exchange sets the flag and returns its old value: false on the first show, which goes
    // on, and true on later ones, which return. Show events also come when a minimised window is
    // restored, and refilling then would overwrite what the user has edited.
    if (std::exchange(_prefillStarted, true))
        return;
    startDetached(_loadDefaultIdentity(), QStringLiteral("Loading the default identity"));
    startDetached(_fetchLeaderInfo(), QStringLiteral("Fetching the leader"));
    startDetached(_fetchBlockchainStats(), QStringLiteral("Fetching blockchain stats"));
}

// Must run right after the reward address field was added: it takes the form's last item as that
// field's column, and it connects to _rewardAddressField, which has to exist by then.
void CreateMiningJobDialog::_addRewardAddressWarning(QBoxLayout* form)
{
    _rewardAddressWarning = new QLabel(
        "Rewards sent to the all-zero address are lost. Create an identity to receive them.", this);
    _rewardAddressWarning->setObjectName("rewardAddressWarning");
    _rewardAddressWarning->setProperty("role", "fieldWarning");
    _rewardAddressWarning->hide();
    // Under the field's caption, in the column the field was just given.
    form->itemAt(form->count() - 1)->layout()->addWidget(_rewardAddressWarning);
    // Text set by code emits textChanged too, so the warning also appears when _loadDefaultOwner
    // fills in the zeros. The comparison is exact: changing one digit hides it.
    connect(_rewardAddressField, &QLineEdit::textChanged, _rewardAddressWarning,
        [this](const QString& text) { _rewardAddressWarning->setVisible(text == kZeroOwner); });
}

QCoro::Task<void> CreateMiningJobDialog::_fetchLeaderInfo()
{
    QPointer<CreateMiningJobDialog> self(this);
    // This copy lives in the coroutine's frame and keeps the service alive until the answer
    // arrives, even if the dialog and its own pointer are gone.
    const std::shared_ptr<NodeService> node = _nodeService;
    _setLoadingLeader(true);
    std::optional<Leader> answer;
    QString error;
    try {
        auto query = node->getSupportableLeader();
        const NodeService::Json result = co_await std::move(query);
        answer = leaderOf(result);
    } catch (const std::exception& e) {
        error = leaderFailureText(e);
    }
    // After the wait this comes before any member is used, on success and failure alike; a deleted
    // dialog gets neither values nor a message.
    if (!self)
        co_return;
    if (answer) {
        _leaderField->setText(answer->leader);
        _heightField->setText(QString::number(answer->height));
    } else if (isVisible()) {
        Snackbar::showMessage(this, error, Snackbar::Kind::Error, kLeaderFailureMs);
    }
    // Reached after an answer and after a failure, so the button does not stay busy when the node
    // fails.
    _setLoadingLeader(false);
}

void CreateMiningJobDialog::_setLoadingLeader(bool loading)
{
    _isLoadingLeader = loading;
    _fetchButton->setBusy(loading);
}

// The all-zero owner, whose rewards nobody receives, stands in only when the user has no
// identity at all: not for identities behind the gate, nor for a list that could not be read.
QCoro::Task<void> CreateMiningJobDialog::_loadDefaultIdentity()
{
    QPointer<CreateMiningJobDialog> self(this);
    IdentityService& identities = _identityService; // outlives the dialog
    try {
        const bool gated = co_await identities.isAuthenticationEnabled();
        // The dialog is not tested after the first wait because only the local service reference
        // is used up to the next one. While the gate is closed the code asks just whether
        // identities exist: if so it offers Unlock, otherwise the zeros go in.
        if (gated && !identities.isUnlocked()) {
            auto asking = identities.hasIdentities();
            const bool any = co_await std::move(asking);
            if (!self || !isVisible())
                co_return;
            if (any)
                _showIdentitiesLocked(true);
            else
                _loadDefaultOwner();
            co_return;
        }
        auto askDefault = identities.getDefaultIdentity();
        std::optional<Identity> chosen = co_await std::move(askDefault);
        if (!self || !isVisible())
            co_return;
        // With no default set, the first identity in the list is taken; the zeros are left for an
        // empty list.
        if (!chosen) {
            auto askAll = identities.getIdentities();
            const QList<Identity> all = co_await std::move(askAll);
            if (!self || !isVisible())
                co_return;
            if (!all.isEmpty())
                chosen = all.first();
        }
        if (chosen)
            _selectIdentity(*chosen);
        else
            _loadDefaultOwner();
    } catch (const std::exception& e) {
        // Logged even when the dialog is gone; the caption changes only while it is open. The
        // address field is left alone, so a failed read never puts the zeros in.
        logLine(QStringLiteral("Error loading identity: %1").arg(errorText(e)));
        if (self && isVisible())
            _rewardAddressCaption->setText(QStringLiteral("Your identities could not be read: enter the reward address"));
    }
}

void CreateMiningJobDialog::_showIdentitiesLocked(bool locked)
{
    _identitiesLocked = locked;
    _unlockButton->setVisible(locked);
    _rewardAddressCaption->setText(locked ? QStringLiteral("Your identities are locked: unlock them to use your default "
                                                           "identity, or enter an address")
                                          : QStringLiteral("Address that will receive mining rewards"));
}

// Makes the address read-only, since it now belongs to the identity and is not typed text. The
// cursor goes to the start so that a long address shows its beginning rather than its end.
void CreateMiningJobDialog::_selectIdentity(const Identity& identity)
{
    _selectedIdentity = identity;
    _rewardAddressField->setText(identity.address);
    _rewardAddressField->setCursorPosition(0);
    _rewardAddressField->setReadOnly(true);
    const QIcon icon = identity.isImported ? Icons::link(Look::kNeutral) : Icons::person(Look::kNeutral);
    QAction* mark = _rewardAddressField->addAction(icon, QLineEdit::LeadingPosition);
    mark->setObjectName("identityIcon");
    mark->setToolTip(identity.isImported ? "Imported identity" : "Identity with its own key");
    mark->setText(mark->toolTip()); // its button is read out by the action's text
    _rewardAddressCaption->setText(QStringLiteral("Using default identity: %1").arg(identity.name));
}

// A typed address is the user's choice and stays.
void CreateMiningJobDialog::_loadDefaultOwner()
{
    if (_rewardAddressField->text().isEmpty() && isVisible())
        _rewardAddressField->setText(kZeroOwner);
}

QCoro::Task<void> CreateMiningJobDialog::_unlockIdentities()
{
    QPointer<CreateMiningJobDialog> self(this);
    const PasswordDialog::Texts texts{.title = QStringLiteral("Unlock Identities"),
                                      .message = QStringLiteral("Enter your password to use your default identity")};
    auto asking = PasswordDialog::ask(this, texts, PasswordDialog::OnWrong::TryAgain,
                                      QStringLiteral("unlockIdentitiesDialog"));
    const bool unlocked = co_await std::move(asking);
    // Cancelling leaves the locked caption and the Unlock button in place, so the user can try
    // again.
    if (!self || !unlocked)
        co_return;
    // Comes before the reload, which writes its own caption; the other way round, the general
    // caption would replace the identity's name. An address typed while locked is kept, and then
    // no identity is loaded.
    _showIdentitiesLocked(false);
    if (_rewardAddressField->text().isEmpty())
        co_await _loadDefaultIdentity();
}

QCoro::Task<void> CreateMiningJobDialog::_fetchBlockchainStats()
{
    QPointer<CreateMiningJobDialog> self(this);
    ProfileService& profiles = _profileService; // outlives the dialog
    try {
        auto query = profiles.getBlockchainStats();
        const BlockchainStats stats = co_await std::move(query);
        if (!self || !isVisible())
            co_return;
        _blockchainStats = stats;
        _showCoinEfficiency();
    } catch (const std::exception& e) {
        // A failure is only logged, since the badge is information and the form can be filled in
        // without it.
        logLine(QStringLiteral("Error fetching blockchain stats: %1").arg(errorText(e)));
    }
}

void CreateMiningJobDialog::_showCoinEfficiency()
{
    _coinBadge->setText(_blockchainStats
            ? QStringLiteral("%1 Efficiency").arg(_blockchainStats->formattedCoinRewardEfficiency())
            : QStringLiteral("Loading..."));
}
