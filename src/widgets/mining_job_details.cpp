/*
 * Builds a card for one mining job and runs its two asynchronous actions, continuing the job and
 * re-broadcasting its ticket. The constructor copies the job, asks the service once whether it is
 * running, fills a two-column grid through `_buildDetailRow`, and adds at most one button. A click
 * starts a detached coroutine that sets a busy flag, calls `_showButtons`, awaits the service and
 * reports through a snackbar. The card can be destroyed during an await, so the coroutines hold a
 * `QPointer` to it and check that before touching members again.
 */
#include "widgets/mining_job_details.h"

#include "services/mining_service.h"
#include "ui/format.h"
#include "ui/icons.h"
#include "ui/navigation.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "utils/ticket_odds.h"
#include "widgets/busy_spinner.h"
#include "widgets/snackbar.h"
#include "widgets/wrapping_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLabelColumnWidth = 120;

// "Broadcast Hash" → "broadcastHashValue", "Chance within range" → "chanceWithinRangeValue"
QString valueName(const QString& label)
{
    // Splitting with `SkipEmptyParts` means repeated spaces add nothing. "Expected time to a
    // ticket" gives "expectedTimeToATicketValue", and an empty label gives just "Value".
    QString name;
    for (const QString& word : label.split(u' ', Qt::SkipEmptyParts))
        name += name.isEmpty() ? word.left(1).toLower() + word.mid(1) : word.left(1).toUpper() + word.mid(1);
    return name + QStringLiteral("Value");
}

} // namespace

// The grid is created without a parent because the column layout that adopts it comes last, so the
// labels get this widget as their parent directly.
MiningJobDetails::MiningJobDetails(const MiningJob& job, MiningService& miningService, QWidget* parent)
    : QFrame(parent), _job(job), _miningService(miningService), _rows(new QGridLayout)
{
    setObjectName("jobDetails");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* title = new QLabel(QStringLiteral("Job ") + job.id, this);
    title->setObjectName("detailsTitle");
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);

    _rows->setHorizontalSpacing(12);
    _rows->setVerticalSpacing(6);
    _rows->setColumnMinimumWidth(0, kLabelColumnWidth);
    _rows->setColumnStretch(1, 1);
    // Asked once: the status row, the duration row and the choice of button all rest on this one
    // answer and do not follow later changes.
    const bool running = miningService.getJobSync(job.id).has_value();
    _buildDetailRow(QStringLiteral("Status"), Format::jobStatus(job, running));
    // A recorded duration wins even while the job runs; the two texts are fallbacks for a job
    // without one.
    _buildDetailRow(QStringLiteral("Duration"), job.duration() ? Format::preciseDuration(*job.duration())
                                                : running       ? QStringLiteral("In Progress")
                                                                : QStringLiteral("Not recorded"));
    _buildDetailRow(QStringLiteral("Content"), job.content);
    _buildDetailRow(QStringLiteral("Leader"), job.leader);
    _buildDetailRow(QStringLiteral("Owner"), job.owner);
    _buildDetailRow(QStringLiteral("Height"), QString::number(job.height));
    _buildDetailRow(QStringLiteral("Reward Type"), Format::rewardType(job.rewardType));
    _buildDetailRow(QStringLiteral("Difficulty"), QString::number(job.difficulty));
    _buildDetailRow(QStringLiteral("Nonce Range"), Format::nonceRange(job));
    _buildOddsRows();
    if (job.foundNonce)
        _buildDetailRow(QStringLiteral("Found Nonce"), QString::number(*job.foundNonce));
    if (job.foundHash)
        _buildDetailRow(QStringLiteral("Found Hash"), *job.foundHash);
    // Both are required, so a hash stored without a successful broadcast is not shown as a result.
    if (job.broadcastSuccessful && job.broadcastHash)
        _buildDetailRow(QStringLiteral("Broadcast Hash"), *job.broadcastHash);
    if (job.broadcastError)
        _buildDetailRow(QStringLiteral("Broadcast Error"), shownErrorText(*job.broadcastError), true);
    if (job.error)
        _buildDetailRow(QStringLiteral("Error"), shownErrorText(*job.error), true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The branches exclude each other, so one of the button pointers, or both, stays null. An
    // unfinished job that is already running gets neither button unless it is also marked
    // successful with a found nonce.
    if (!job.completed && !running) {
        _continueButton = _buildButton("continueButton", QStringLiteral("Continue Job"), Icons::play(Qt::white), "go");
        connect(_continueButton, &QPushButton::clicked, this,
                [this] { startDetached(_continueJob(), QStringLiteral("Continuing job %1").arg(_job.id)); });
        buttons->addWidget(_continueButton);
    } else if (job.successful && job.foundNonce) {
        _reBroadcastButton = _buildButton("reBroadcastButton", QStringLiteral("Re-Broadcast Ticket"),
                                          Icons::send(Qt::white), "primary");
        connect(_reBroadcastButton, &QPushButton::clicked, this,
                [this] { startDetached(_reBroadcast(), QStringLiteral("Re-broadcasting job %1").arg(_job.id)); });
        buttons->addWidget(_reBroadcastButton);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(12);
    column->addWidget(title);
    column->addLayout(_rows);
    if (_continueButton || _reBroadcastButton)
        column->addLayout(buttons);
}

// The odds at the rate the job last ran at: what continuing it would take.
void MiningJobDetails::_buildOddsRows()
{
    // A job with no recorded hash rate is passed on as rate 0.
    _buildDetailRow(QStringLiteral("Expected time to a ticket"),
                    Format::expectedTime(TicketOdds::expectedSeconds(_job.difficulty, _job.lastHashRate.value_or(0))));
    // The chance needs a range with an end, and it means nothing once the ticket has been found.
    if (!_job.hasKnownRange() || _job.successful)
        return;
    // Nonces still to try, held at zero. With an end of 1000 and 400 last tried, 600 are left;
    // with 1005 last tried the result is 0 instead of -5.
    const qint64 left = std::max<qint64>(_job.endNonce - _job.lastTriedNonce, 0);
    _buildDetailRow(QStringLiteral("Chance within range"), Format::chance(TicketOdds::chanceWithin(_job.difficulty, left)));
}

// Appends one label and value pair to the grid. The value's object name is derived from the label,
// so rewording a label also renames the widget that lookups by name must find.
void MiningJobDetails::_buildDetailRow(const QString& label, const QString& value, bool isError)
{
    auto* name = new QLabel(label, this);
    name->setProperty("role", "detailLabel");
    auto* text = new WrappingLabel(value, this);
    text->setObjectName(valueName(label));
    text->setProperty("role", isError ? "detailError" : "detailValue");
    // `rowCount()` is one past the last row, so each call appends. A new grid already counts one
    // row, which leaves row 0 empty.
    const int row = _rows->rowCount();
    // Pinned to the top so that the label stays level with the first line of a value that wraps.
    _rows->addWidget(name, row, 0, Qt::AlignTop);
    _rows->addWidget(text, row, 1);
}

QPushButton* MiningJobDetails::_buildButton(const QString& name, const QString& text, const QIcon& icon, const char* role)
{
    auto* button = new QPushButton(text, this);
    Icons::putBeforeText(button, icon);
    button->setObjectName(name);
    button->setProperty("role", role);
    // Kept on the button because `_showBusy` clears the visible icon and is static, so it has no
    // member to restore it from.
    button->setProperty("idleIcon", QVariant::fromValue(icon));
    // A child of the button, found again by the name "spinner"; `_showBusy` uses it without a null
    // check, so every button passed there must come from here.
    auto* spinner = new BusySpinner(14, button);
    spinner->setObjectName("spinner");
    spinner->hide();
    return button;
}

// One-shot while running: disabled, its text saying so, a spinner where the icon was.
void MiningJobDetails::_showBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText)
{
    // `_showButtons` passes both pointers, and at least one of them is null.
    if (!button)
        return;
    button->setEnabled(!busy);
    button->setText(busy ? busyText : idleText);
    if (busy)
        button->setIcon(QIcon());
    else
        Icons::putBeforeText(button, button->property("idleIcon").value<QIcon>());
    auto* spinner = button->findChild<BusySpinner*>("spinner");
    // Placed on each call, because the button's height is not settled until it has been laid out.
    // A 14-pixel-high spinner in a 36-pixel button sits 11 pixels from the top.
    spinner->move(12, (button->height() - spinner->height()) / 2);
    spinner->setVisible(busy);
}

// Copies the two busy flags into the buttons, so it must be called after each change of a flag.
// The idle texts have to match those given in the constructor, since leaving the busy state writes
// them back.
void MiningJobDetails::_showButtons()
{
    _showBusy(_continueButton, _isContinuing, QStringLiteral("Continue Job"), QStringLiteral("Continuing..."));
    _showBusy(_reBroadcastButton, _isRebroadcasting, QStringLiteral("Re-Broadcast Ticket"),
              QStringLiteral("Re-Broadcasting..."));
}

QCoro::Task<void> MiningJobDetails::_continueJob()
{
    QPointer<MiningJobDetails> self(this);
    MiningService& mining = _miningService; // outlives the card
    // Started meanwhile (auto-start, the home screen): there is nothing to continue.
    if (mining.getJobSync(_job.id)) {
        Snackbar::showMessage(this, QStringLiteral("Job %1 is already running").arg(_job.id), Snackbar::Kind::Info);
        co_return;
    }
    // Set after the running check, so that the early return has no busy state to undo.
    _isContinuing = true;
    _showButtons();
    try {
        // `_job` is the record this card was built with, so the job is read again to continue from
        // its current state and to notice that it has completed since.
        const std::optional<MiningJob> fresh = co_await mining.getJob(_job.id);
        // This throw and the next land in the handler below, which turns them into the failure
        // message.
        if (!fresh)
            throw MinerError(QStringLiteral("Job not found"));
        if (fresh->completed)
            throw MinerError(QStringLiteral("Cannot continue a completed job"));
        const MiningJob job = *fresh;
        MiningService::StartRequest request = MiningService::StartRequest::continuing(job);
        co_await mining.startMining(std::move(request));
        // Mining has been started by now; a missing card only means there is nobody to tell and no
        // page to leave.
        if (!self)
            co_return;
        Snackbar::showMessage(this, QStringLiteral("Job %1 continued successfully").arg(job.id), Snackbar::Kind::Success);
        // The home screen shows it from the coordinator's running jobs.
        Navigation* navigation = Navigation::of(this);
        // From here to the end of the block only locals are used, so the steps still work if
        // leaving the page destroys this card.
        if (navigation)
            navigation->popToRoot();
        if (navigation && navigation->refreshHome())
            logLine(QStringLiteral("Refreshing main screen job list after continuing job %1").arg(job.id));
        else
            logLine(QStringLiteral("Warning: Could not find MinerAppHome state to refresh jobs"));
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Failed to continue job: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
    // Reached after success and failure alike; the flag and buttons may be touched only if the
    // card still exists.
    if (!self)
        co_return;
    _isContinuing = false;
    _showButtons();
}

QCoro::Task<void> MiningJobDetails::_reBroadcast()
{
    QPointer<MiningJobDetails> self(this);
    MiningService& mining = _miningService;
    // The disabled button is what keeps a second click from starting another broadcast while this
    // one is pending.
    _isRebroadcasting = true;
    _showButtons();
    try {
        co_await mining.reBroadcastTicket(_job.id);
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Ticket re-broadcast successful"), Snackbar::Kind::Success);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Failed to re-broadcast: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
    if (!self)
        co_return;
    _isRebroadcasting = false;
    _showButtons();
}
