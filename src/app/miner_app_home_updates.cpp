// MinerAppHome: how job updates from the coordinator's streams, from other screens and
// from direct callbacks change the shown jobs, and what they tell the user.
#include "app/miner_app_home.h"

#include "platform/background_scheduler.h"
#include "services/job_outcome_board.h"
#include "services/mining_service.h"
#include "services/notification_service.h"
#include "ui/job_update_hook.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"
#include "widgets/snackbar.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kCompletionMessageMs = 5000;
constexpr qint64 kExternalUpdateIntervalMs = 500;

QString typeName(const QVariant& value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("Null");
}

} // namespace

void MinerAppHome::registerJobUpdateCallback(JobUpdateCallback callback)
{
    JobUpdateHook::setCallback(std::move(callback));
}

void MinerAppHome::sendJobUpdate(const QVariantMap& update)
{
    JobUpdateHook::send(update);
}

double MinerAppHome::_safeDoubleValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? value.toString().toDouble(&ok)
                                                                : value.toDouble(&ok);
    return ok ? number : 0.0;
}

void MinerAppHome::_handleStreamUpdate(const QVariantMap& update)
{
    const QString jobId = update.value("jobId").toString();
    if (_activeJobs.contains(jobId)) {
        QVariantMap view = _activeJobs.value(jobId);
        for (const char* key : {"progress", "hashRate", "remainingTime"}) {
            if (update.contains(key))
                view.insert(key, _safeDoubleValue(update.value(key)));
        }
        if (update.contains("currentNonce"))
            view.insert("currentNonce", update.value("currentNonce"));
        view.insert("activeWorkers", _miningService.getActiveWorkerCount(jobId));
        for (const char* key : {"workerDetails", "rateWindows"}) {
            if (update.contains(key))
                view.insert(key, update.value(key));
        }
        _activeJobs.insert(jobId, view);
        if (update.contains("isPaused"))
            _pausedJobs.insert(jobId, update.value("isPaused").toBool());
        // Progress of a shown job changes only its own card; these arrive for every
        // report of every worker, so the other cards are left alone.
        _cardFor(jobId);
        return;
    }
    const QString status = update.value("status").toString();
    if (status != u"progress" && status != u"paused")
        return;
    _putView(jobId, {{"progress", _safeDoubleValue(update.value("progress"))},
                     {"hashRate", _safeDoubleValue(update.value("hashRate"))},
                     {"remainingTime", _safeDoubleValue(update.value("remainingTime"))},
                     {"currentNonce", update.value("currentNonce", 0)},
                     {"speedMultiplier", 1.0},
                     {"activeWorkers", _miningService.getActiveWorkerCount(jobId)},
                     {"workerDetails", update.value("workerDetails").toList()}});
    _pausedJobs.insert(jobId, update.value("isPaused", false).toBool());
    _redraw();
}

namespace {

// What a completion message says happened: a found ticket that the node took or did
// not take, a range used up, or a failure.
JobOutcomeLine::Outcome outcomeOf(const QString& jobId, const QVariantMap& message, bool found)
{
    using Kind = JobOutcomeLine::Kind;
    const QDateTime now = QDateTime::currentDateTime();
    if (found && !message.value("broadcastSuccessful", true).toBool())
        return {jobId, Kind::BroadcastFailed, message.value("broadcastError").toString(), now};
    if (found)
        return {jobId, Kind::Accepted, message.value("broadcastHash").toString(), now};
    if (message.contains("error"))
        return {jobId, Kind::Failed, message.value("error").toString(), now};
    return {jobId, Kind::NoSolution, {}, now};
}

} // namespace

void MinerAppHome::_handleJobCompleted(const QVariantMap& message)
{
    logLine(QStringLiteral("Job completion update received:"));
    for (auto it = message.cbegin(); it != message.cend(); ++it)
        logLine(QStringLiteral("  %1: %2 (%3)").arg(it.key(), it.value().toString(), typeName(it.value())));
    const QString jobId = message.value("jobId").toString();
    const QString status = message.value("status", QStringLiteral("completed")).toString();
    const QVariant foundNonce = message.value("foundNonce");
    const bool successful = status == u"found";
    logLine(QStringLiteral("Job completion status: %1, successful: %2").arg(status, successful ? "true" : "false"));
    if (status == u"stopped") {
        // Nothing ended: the job waits in the history where it stands (unless cleared).
        _removeJob(jobId);
        _redraw();
        if (!_endedByUser.remove(jobId))
            Snackbar::showMessage(this, QStringLiteral("Job %1 stopped; continue it from the history").arg(jobId),
                              Snackbar::Kind::Info);
        return;
    }

    // A job the user stopped or cleared has left already; one that ended by itself
    // leaves a line behind.
    const bool endedByItself = _activeJobs.contains(jobId) && !_endedByUser.remove(jobId);
    _removeJob(jobId);
    _redraw();
    const bool hasNonce = foundNonce.isValid() && !foundNonce.isNull();
    const JobOutcomeLine::Outcome outcome = outcomeOf(jobId, message, successful);
    _announceCompletion(jobId, outcome, hasNonce ? foundNonce.toString() : QStringLiteral("unknown"));
    if (endedByItself)
        _showOutcome(outcome);
    NotificationService::instance().showJobCompletionNotification(
        jobId, successful, hasNonce ? std::optional(foundNonce.toString()) : std::nullopt);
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
                                        .arg(jobId, nonce, outcome.detail),
                              Snackbar::Kind::Error, kCompletionMessageMs);
        break;
    case Kind::Failed:
        Snackbar::showMessage(this, QStringLiteral("Mining job %1 failed: %2").arg(jobId, outcome.detail),
                              Snackbar::Kind::Error, kCompletionMessageMs);
        break;
    case Kind::NoSolution:
        Snackbar::showMessage(this, QStringLiteral("Mining job %1 completed without finding a solution").arg(jobId),
                              Snackbar::Kind::Warning, kCompletionMessageMs);
        break;
    case Kind::Unconfirmed: // only ever found at a start, never told by a completion
        break;
    }
}

void MinerAppHome::_showOutcome(const JobOutcomeLine::Outcome& outcome)
{
    JobOutcomeBoard::put(outcome);
    _placeOutcome(outcome);
}

void MinerAppHome::_placeOutcome(const JobOutcomeLine::Outcome& outcome)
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
    _outcomeArea->show();
}

QCoro::Task<void> MinerAppHome::_restoreOutcomes()
{
    for (const JobOutcome& outcome : JobOutcomeBoard::lines())
        _placeOutcome(outcome);
    QPointer<MinerAppHome> self(this);
    const QList<JobOutcome> unanswered = co_await JobOutcomeBoard::unconfirmedTickets(_miningService);
    if (!self)
        co_return;
    for (const JobOutcome& outcome : unanswered) {
        logLine(QStringLiteral("The ticket of job %1 was never confirmed by the node").arg(outcome.jobId));
        _showOutcome(outcome);
    }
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
            Snackbar::showMessage(this, QStringLiteral("Failed to re-broadcast ticket: %1").arg(errorText(e)), Snackbar::Kind::Error);
    }
    outcome.at = QDateTime::currentDateTime();
    if (!self)
        co_return;
    if (line)
        _showOutcome(outcome);
}

void MinerAppHome::_handleExternalJobUpdate(const QVariantMap& update)
{
    if (!update.contains("jobId") || !update.contains("status")) {
        logLine(QStringLiteral("Ignoring invalid job update: %1").arg(QVariant(update).toString()));
        return;
    }
    const QString jobId = update.value("jobId").toString();
    logLine(QStringLiteral("Received external job update via callback: %1").arg(jobId));
    // After the frame being built has been drawn; the timer dies with the screen.
    QTimer::singleShot(0, this, [this, update, jobId] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - _lastExternalUpdateTimes.value(jobId, 0) <= kExternalUpdateIntervalMs)
            return;
        _lastExternalUpdateTimes.insert(jobId, now);
        _handleMiningUpdate(update);
    });
}

void MinerAppHome::_handleMiningUpdate(const QVariantMap& update)
{
    QTimer::singleShot(0, this, [this, update] {
        const QString jobId = update.value("jobId").toString();
        if (!update.contains("jobId"))
            return;
        const QString status = update.value("status").toString();
        logLine(QStringLiteral("Main screen handling job update: %1, status: %2").arg(jobId, status));
        const QString now = QString::number(QDateTime::currentMSecsSinceEpoch());
        if (status == u"progress" && !_activeJobs.contains(jobId)) {
            logLine(QStringLiteral("Adding continued job to main screen: %1").arg(jobId));
            _addContinuedJobToMainScreen(update);
        } else if (status == u"progress") {
            _applyDirectProgress(jobId, update);
        } else if (status == u"found") {
            Snackbar::showMessage(this, QStringLiteral("Solution found for job %1!").arg(jobId), Snackbar::Kind::Success);
            _registerNotificationTask(QStringLiteral("completion-notification-%1").arg(now),
                                      QStringLiteral("Solution Found!"),
                                      QStringLiteral("Solution found for job %1!").arg(jobId));
            _removeJob(jobId);
            _redraw();
        } else if (status == u"completed") {
            Snackbar::showMessage(this, QStringLiteral("Job %1 completed without finding solution").arg(jobId),
                                  Snackbar::Kind::Warning);
            _registerNotificationTask(QStringLiteral("completion-notification-%1").arg(now),
                                      QStringLiteral("Mining Job Completed"),
                                      QStringLiteral("Job %1 completed without finding a solution").arg(jobId));
            _removeJob(jobId);
            _redraw();
        }
    });
}

void MinerAppHome::_applyDirectProgress(const QString& jobId, const QVariantMap& update)
{
    QVariantMap view = _activeJobs.value(jobId);
    for (const char* key : {"progress", "hashRate", "remainingTime"})
        view.insert(key, _safeDoubleValue(update.value(key)));
    for (const char* key : {"currentNonce", "activeWorkers"})
        view.insert(key, update.value(key, view.value(key, 0)));
    if (update.contains("workerDetails"))
        view.insert("workerDetails", update.value("workerDetails").toList());
    _activeJobs.insert(jobId, view);
    _redraw();

    const qint64 percent = std::llround(_safeDoubleValue(update.value("progress")) * 100.0);
    if (percent % 25 != 0 || percent <= 0 || percent >= 100 || !_isBackgroundServiceRunning)
        return;
    _registerNotificationTask(
        QStringLiteral("progress-notification-%1-%2").arg(jobId).arg(percent),
        QStringLiteral("Mining Progress: %1%").arg(percent),
        QStringLiteral("Job %1 is %2% complete with hash rate %3 H/s")
            .arg(jobId)
            .arg(percent)
            .arg(QString::number(view.value("hashRate").toDouble(), 'f', 2)),
        true);
}

void MinerAppHome::_addContinuedJobToMainScreen(const QVariantMap& update)
{
    const QString jobId = update.value("jobId").toString();
    QVariantMap view;
    for (const char* key : {"content", "leader", "owner", "height", "rewardType", "difficulty",
                            "startNonce", "endNonce"}) {
        if (update.contains(key))
            view.insert(key, update.value(key));
    }
    for (const char* key : {"progress", "hashRate", "remainingTime"})
        view.insert(key, _safeDoubleValue(update.value(key)));
    view.insert("currentNonce", update.value("currentNonce", update.value("startNonce", 0)));
    view.insert("speedMultiplier", 1.0);
    view.insert("activeWorkers", update.value("activeWorkers", 1));
    view.insert("workerDetails", update.value("workerDetails").toList());
    _putView(jobId, view);
    _pausedJobs.insert(jobId, false);
    _redraw();
    _scrollToCard(jobId);
    Snackbar::showMessage(this, QStringLiteral("Job %1 continued from history").arg(jobId), Snackbar::Kind::Success);
    logLine(QStringLiteral("Added continued job to main screen: %1").arg(jobId));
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
