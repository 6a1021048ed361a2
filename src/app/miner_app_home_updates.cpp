// MinerAppHome: how the coordinator's job updates and completions change the shown jobs,
// and what they tell the user.
#include "app/miner_app_home.h"

#include "platform/background_scheduler.h"
#include "services/job_outcome_board.h"
#include "services/mining_service.h"
#include "services/notification_service.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/snackbar.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include <qcoro/qcorotimer.h>

namespace {

constexpr int kCompletionMessageMs = 5000;

} // namespace

// A running job the screen does not show yet was continued elsewhere (the history):
// it is shown from its first report on.
void MinerAppHome::_handleProgress(const JobProgress& progress)
{
    if (!_jobs.row(progress.jobId) && !progress.isSolved) {
        if (const std::optional<MiningJob> job = _miningService.getJobSync(progress.jobId)) {
            logLine(QStringLiteral("Adding continued job to main screen: %1").arg(progress.jobId));
            _apply(HomeJobList::Show{.jobId = progress.jobId, .currentNonce = progress.currentNonce,
                                     .speedMultiplier = job->speedMultiplier.value_or(1.0)});
            _scrollToCard(progress.jobId);
            Snackbar::showMessage(this, QStringLiteral("Job %1 continued from history").arg(progress.jobId),
                                  Snackbar::Kind::Success);
        }
    }
    _apply(progress);
    _notifyQuarter(progress);
}

void MinerAppHome::_notifyQuarter(const JobProgress& progress)
{
    const int quarter = int(std::floor(progress.progress * 4.0));
    if (!_isBackgroundServiceRunning || quarter < 1 || quarter > 3 || quarter <= _toldQuarters.value(progress.jobId))
        return;
    _toldQuarters.insert(progress.jobId, quarter);
    const int percent = quarter * 25;
    _registerNotificationTask(
        QStringLiteral("progress-notification-%1-%2").arg(progress.jobId).arg(percent),
        QStringLiteral("Mining Progress: %1%").arg(percent),
        QStringLiteral("Job %1 is %2% complete with hash rate %3 H/s")
            .arg(progress.jobId)
            .arg(percent)
            .arg(QString::number(progress.hashRate, 'f', 2)),
        true);
}

void MinerAppHome::_handleJobCompleted(const JobOutcome& outcome)
{
    const QString& jobId = outcome.jobId;
    const bool found = outcome.kind == JobOutcome::Kind::Accepted || outcome.kind == JobOutcome::Kind::BroadcastFailed;
    const QString status = found ? QStringLiteral("found")
        : outcome.kind == JobOutcome::Kind::Stopped ? QStringLiteral("stopped")
                                                    : QStringLiteral("completed");
    logLine(QStringLiteral("Job completion status: %1, successful: %2").arg(status, found ? "true" : "false"));
    _toldQuarters.remove(jobId);
    if (outcome.kind == JobOutcome::Kind::Stopped) {
        // Nothing ended: the job waits in the history where it stands (unless cleared).
        _apply(HomeJobList::Remove{jobId});
        if (!_endedByUser.remove(jobId))
            Snackbar::showMessage(this, QStringLiteral("Job %1 stopped; continue it from the history").arg(jobId),
                                  Snackbar::Kind::Info);
        return;
    }

    // A job the user stopped or cleared has left already; one that ended by itself
    // leaves a line behind.
    const bool endedByItself = _jobs.row(jobId) && !_endedByUser.remove(jobId);
    _apply(HomeJobList::Remove{jobId});
    const QString nonce = outcome.nonce ? QString::number(*outcome.nonce) : QStringLiteral("unknown");
    _announceCompletion(jobId, outcome, nonce);
    if (endedByItself)
        _showOutcome(outcome);
    NotificationService::instance().showJobCompletionNotification(
        jobId, found, outcome.nonce ? std::optional(nonce) : std::nullopt);
    startDetached(_miningService.saveJobState(), QStringLiteral("Saving job state"));
}

void MinerAppHome::_announceCompletion(const QString& jobId, const JobOutcomeLine::Outcome& outcome,
                                       const QString& nonce)
{
    using Kind = JobOutcomeLine::Kind;
    switch (outcome.kind) {
    case Kind::Accepted: {
        QString text = QStringLiteral("Mining job %1 completed successfully! Found nonce: %2").arg(jobId, nonce);
        if (!outcome.detail.isEmpty())
            text += QStringLiteral(". Broadcast hash: ") + outcome.detail;
        Snackbar::showMessage(this, text, Snackbar::Kind::Success, kCompletionMessageMs);
        break;
    }
    case Kind::BroadcastFailed:
        Snackbar::showMessage(this, QStringLiteral("Mining job %1 found nonce %2, but the node did not take the ticket: %3")
                                        .arg(jobId, nonce, shownErrorText(outcome.detail)),
                              Snackbar::Kind::Error, kCompletionMessageMs);
        break;
    case Kind::Failed:
        Snackbar::showMessage(this, QStringLiteral("Mining job %1 failed: %2").arg(jobId, shownErrorText(outcome.detail)),
                              Snackbar::Kind::Error, kCompletionMessageMs);
        break;
    case Kind::NoSolution:
        Snackbar::showMessage(this, QStringLiteral("Mining job %1 completed without finding a solution").arg(jobId),
                              Snackbar::Kind::Warning, kCompletionMessageMs);
        break;
    case Kind::Unconfirmed: // only ever found at a start, never told by a completion
    case Kind::Stopped: // told on its own
        break;
    }
}

void MinerAppHome::_showOutcome(const JobOutcomeLine::Outcome& outcome)
{
    JobOutcomeBoard::put(outcome);
    _placeOutcome(outcome);
}

void MinerAppHome::_placeOutcome(const JobOutcomeLine::Outcome& outcome, bool show)
{
    const QString jobId = outcome.jobId;
    if (JobOutcomeLine* line = _outcomeLines.value(jobId)) {
        line->setOutcome(outcome);
        return;
    }
    auto* line = new JobOutcomeLine(outcome, _outcomeArea);
    connect(line, &JobOutcomeLine::dismissed, this, [this, jobId] {
        JobOutcomeBoard::dismiss(jobId);
        if (JobOutcomeLine* gone = _outcomeLines.take(jobId)) {
            _outcomeArea->layout()->removeWidget(gone);
            gone->deleteLater(); // it is still sending the click that dismissed it
        }
        _outcomeArea->setVisible(!_outcomeLines.isEmpty());
    });
    connect(line, &JobOutcomeLine::reBroadcastRequested, this,
            [this, jobId] { startDetached(_reBroadcast(jobId), QStringLiteral("Re-broadcasting job %1").arg(jobId)); });
    static_cast<QVBoxLayout*>(_outcomeArea->layout())->insertWidget(0, line);
    _outcomeLines.insert(jobId, line);
    if (show)
        _outcomeArea->show();
}

QCoro::Task<void> MinerAppHome::_resumeThenShowOutcomes()
{
    QPointer<MinerAppHome> self(this);
    try {
        co_await _resumeInterruptedJobs();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error resuming interrupted jobs: %1").arg(errorText(e)));
    }
    if (self)
        co_await _restoreOutcomes();
}

QCoro::Task<void> MinerAppHome::_restoreOutcomes()
{
    QPointer<MinerAppHome> self(this);
    MiningService& mining = _miningService; // outlives the screen
    co_await _placeOutcomes(JobOutcomeBoard::lines());
    if (!self)
        co_return;
    const QList<JobOutcome> unanswered = co_await JobOutcomeBoard::unconfirmedTickets(mining);
    if (!self || unanswered.isEmpty())
        co_return;
    for (const JobOutcome& outcome : unanswered)
        logLine(QStringLiteral("The ticket of job %1 was never confirmed by the node").arg(outcome.jobId));
    JobOutcomeBoard::putAll(unanswered);
    co_await _placeOutcomes(unanswered);
}

QCoro::Task<void> MinerAppHome::_placeOutcomes(QList<JobOutcome> outcomes)
{
    constexpr qsizetype kLinesPerStep = 50;
    QPointer<MinerAppHome> self(this);
    // Laid out once at the end, not again after every step.
    const bool many = outcomes.size() > kLinesPerStep;
    if (many)
        _outcomeArea->hide();
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        if (i > 0 && i % kLinesPerStep == 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        if (!_outcomeLines.contains(outcomes[i].jobId))
            _placeOutcome(outcomes[i], !many);
    }
    _outcomeArea->setVisible(!_outcomeLines.isEmpty());
}

QStringList MinerAppHome::outcomeJobIds() const
{
    QStringList ids;
    const QLayout* lines = _outcomeArea->layout();
    for (int i = 0; i < lines->count(); ++i) {
        if (const auto* line = qobject_cast<const JobOutcomeLine*>(lines->itemAt(i)->widget()))
            ids.append(line->outcome().jobId);
    }
    return ids;
}

QCoro::Task<void> MinerAppHome::_reBroadcast(QString jobId)
{
    QPointer<JobOutcomeLine> line = _outcomeLines.value(jobId);
    if (!line)
        co_return;
    line->setBusy(true);
    QPointer<MinerAppHome> self(this);
    MiningService& mining = _miningService; // outlives the screen
    JobOutcomeLine::Outcome outcome = line->outcome();
    try {
        co_await mining.reBroadcastTicket(jobId);
        const std::optional<MiningJob> stored = co_await mining.getJob(jobId);
        outcome.kind = JobOutcomeLine::Kind::Accepted;
        outcome.detail = stored && stored->broadcastHash ? *stored->broadcastHash : QString();
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Ticket for job %1 accepted by the node").arg(jobId), Snackbar::Kind::Success);
    } catch (const std::exception& e) {
        outcome.kind = JobOutcomeLine::Kind::BroadcastFailed; // answered at last, if only with a refusal
        outcome.detail = errorText(e);
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Failed to re-broadcast ticket: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
    outcome.at = QDateTime::currentDateTime();
    if (!self)
        co_return;
    if (line)
        _showOutcome(outcome);
}

void MinerAppHome::_registerNotificationTask(const QString& uniqueName, const QString& title,
                                             const QString& message, bool keepExisting)
{
    using Policy = BackgroundScheduler::ExistingTaskPolicy;
    startDetached(BackgroundScheduler::instance().registerOneOffTask(
                      {.uniqueName = uniqueName, .taskName = QStringLiteral("completionNotificationTask"),
                       .inputData = {{"title", title}, {"message", message}},
                       .initialDelay = std::chrono::seconds(1),
                       .existingPolicy = keepExisting ? Policy::Keep : Policy::Append}),
                  QStringLiteral("Registering task %1").arg(uniqueName));
}
