// MinerAppHome: what the user does on the home screen, and the screen's lifecycle.
#include "app/miner_app_home.h"

#include "app/app_context.h"
#include "services/mining_worker_isolate.h"

#include "models/node_settings.h"
#include "services/background_service.h"
#include "services/mining_service.h"
#include "ui/confirmation_dialog.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"
#include "widgets/create_mining_job_dialog.h"
#include "widgets/mining_card.h"
#include "widgets/snackbar.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

QCoro::Task<void> MinerAppHome::_loadActiveJobs()
{
    try {
        logLine(QStringLiteral("Auto-loading of jobs from history is disabled. User must manually continue jobs from history."));
        const QList<MiningJob> jobs = _miningService.getCurrentlyActiveJobs();
        logLine(QStringLiteral("Found %1 active jobs in mining service").arg(jobs.size()));
        if (jobs.isEmpty()) {
            logLine(QStringLiteral("No active jobs found in mining service"));
            co_return;
        }
        HomeJobList::Running running;
        for (const MiningJob& job : jobs)
            running.jobs.append(_shown(job));
        _apply(running);
        logLine(QStringLiteral("Loaded %1 currently active jobs").arg(jobs.size()));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading active jobs: %1").arg(errorText(e)));
    }
}

// Jobs the last shut-down interrupted start again when the user chose auto-start;
// otherwise the screen says they are there to be continued.
QCoro::Task<void> MinerAppHome::_resumeInterruptedJobs()
{
    QPointer<MinerAppHome> self(this);
    MiningService& mining = _miningService; // outlives the screen
    const NodeSettings settings = co_await NodeSettings::load();
    const QList<MiningJob> jobs = co_await mining.getInterruptedJobs();
    if (!self || jobs.isEmpty())
        co_return;
    if (!settings.autoStartJobs) {
        const QString count = jobs.size() == 1 ? QStringLiteral("1 interrupted job can")
                                               : QStringLiteral("%1 interrupted jobs can").arg(jobs.size());
        _interruptedHint->setText(count + QStringLiteral(" be continued from the <a href=\"history\">history</a>"));
        _interruptedHint->show();
        co_return;
    }
    for (const MiningJob& job : jobs) {
        logLine(QStringLiteral("Resuming interrupted job %1 at nonce %2").arg(job.id).arg(job.lastTriedNonce));
        _apply(_shown(job));
        startDetached(_startJob(MiningService::StartRequest::continuing(job)), QStringLiteral("Resuming job %1").arg(job.id));
    }
    Snackbar::showMessage(this, jobs.size() == 1 ? QStringLiteral("Resumed 1 interrupted job")
                                                 : QStringLiteral("Resumed %1 interrupted jobs").arg(jobs.size()),
                          Snackbar::Kind::Info);
    if (!_isBackgroundServiceRunning)
        startDetached(_startBackgroundService(), QStringLiteral("Starting background mining"));
}

void MinerAppHome::_scrollToCard(const QString& jobId)
{
    // Once the list has laid the new card out and grown to hold it.
    QTimer::singleShot(0, this, [this, jobId] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (MiningCard* card = _cards.value(jobId))
            _jobList->ensureWidgetVisible(card);
    });
}

void MinerAppHome::_showCreateMiningJobDialog()
{
    auto* dialog = new CreateMiningJobDialog(
        [self = QPointer<MinerAppHome>(this)](QString content, QString leader, QString owner,
                                              qint64 height, QString rewardType, qint64 difficulty,
                                              qint64 startNonce, qint64 endNonce) {
            if (self)
                self->createJob(content, leader, owner, height, rewardType, difficulty, startNonce, endNonce);
        },
        this);
    // Gently a worker makes its speed's share of the nominal rate; a new job starts at 1.0x.
    const double gentlePerCore = MiningWorkerIsolate::kAttemptsPerTickAtFullSpeed * 1000.0 / MiningWorkerIsolate::kTickMs;
    const double fullPerCore = _context.fullSpeedPerCore();
    const int cores = _miningService.cpuCores();
    dialog->setMiningSpeeds({.now = cores * (_miningService.policy().fullSpeed ? fullPerCore : gentlePerCore),
                             .full = cores * fullPerCore});
    dialog->open();
}

void MinerAppHome::createJob(const QString& content, const QString& leader, const QString& owner,
                             qint64 height, const QString& rewardType, qint64 difficulty,
                             qint64 startNonce, qint64 endNonce)
{
    const QString jobId = QString::number(QDateTime::currentMSecsSinceEpoch());
    _apply(HomeJobList::Show{.jobId = jobId, .currentNonce = startNonce});
    _scrollToCard(jobId);
    startDetached(_startJob({.jobId = jobId, .content = content, .leader = leader, .owner = owner,
                             .height = height, .rewardType = rewardType, .difficulty = difficulty,
                             .startNonce = startNonce, .endNonce = endNonce}),
                  QStringLiteral("Starting job %1").arg(jobId));
    if (_jobs.rows().size() == 1)
        startDetached(_startBackgroundService(), QStringLiteral("Starting background mining"));
}

void MinerAppHome::pauseAll()
{
    _setAllPaused(true);
}

void MinerAppHome::resumeAll()
{
    _setAllPaused(false);
}

void MinerAppHome::_setAllPaused(bool paused)
{
    QStringList toggled; // each toggle changes the rows at once
    for (const HomeJobList::Row& row : _jobs.rows()) {
        if (row.paused != paused)
            toggled.append(row.jobId);
    }
    for (const QString& jobId : toggled)
        startDetached(_togglePause(jobId), QStringLiteral("Switching the pause of job %1").arg(jobId));
}

QCoro::Task<void> MinerAppHome::_togglePause(QString jobId)
{
    logLine(QStringLiteral("Toggling pause for job ID: %1").arg(jobId));
    if (!_jobs.row(jobId)) {
        logLine(QStringLiteral("Warning: Job not found in UI state: %1").arg(jobId));
        co_return;
    }
    const bool pausing = !_jobs.row(jobId)->paused;
    _apply(HomeJobList::SetPaused{jobId, pausing});
    QPointer<MinerAppHome> self(this);
    const MiningService::PauseToggle outcome = co_await _miningService.togglePause(jobId);
    if (outcome == MiningService::PauseToggle::Paused || outcome == MiningService::PauseToggle::Resumed || !self)
        co_return;
    if (outcome == MiningService::PauseToggle::Solved) {
        // Its ticket is on the way to the node; the completion takes the card away.
        _apply(HomeJobList::SetPaused{jobId, false});
        co_return;
    }
    logLine(QStringLiteral("Failed to toggle pause in service, attempting to restart job"));
    // Started again from where it is stored, not from its first nonce.
    const std::optional<MiningJob> stored = co_await _miningService.getJob(jobId);
    if (!self || !stored || stored->completed)
        co_return;
    MiningService::StartRequest restart = MiningService::StartRequest::continuing(*stored);
    co_await _miningService.startMining(std::move(restart));
    if (pausing) {
        logLine(QStringLiteral("Job restarted, now pausing it as requested"));
        co_await _miningService.togglePause(jobId);
    }
}

void MinerAppHome::_updateSpeed(const QString& jobId, double multiplier)
{
    startDetached(_miningService.updateSpeed(jobId, multiplier), QStringLiteral("Changing the speed of job %1").arg(jobId));
    _apply(HomeJobList::SetSpeed{jobId, multiplier});
}

void MinerAppHome::_stopMining(const QString& jobId)
{
    logLine(QStringLiteral("Stopping mining for job: %1").arg(jobId));
    _miningService.stopMining(jobId);
    _apply(HomeJobList::Remove{jobId});
    if (_jobs.isEmpty() && _isBackgroundServiceRunning)
        startDetached(_stopBackgroundService(), QStringLiteral("Stopping background mining"));
}

QCoro::Task<void> MinerAppHome::_clearAllJobs()
{
    QPointer<MinerAppHome> self(this);
    MiningService& mining = _miningService; // outlives the screen
    const bool confirmed = co_await ConfirmationDialog::ask(
        this,
        {.title = QStringLiteral("Clear Mining History"),
         .message = QStringLiteral("Are you sure you want to clear all mining history? This will stop all active mining jobs and delete all job records. This action cannot be undone."),
         .confirm = QStringLiteral("Clear All")},
        QStringLiteral("clearConfirmDialog"));
    if (!self || !confirmed)
        co_return;
    for (const QString& jobId : _jobs.jobIds())
        _endedByUser.insert(jobId);
    co_await mining.clearAllJobs();
    if (!self)
        co_return;
    _apply(HomeJobList::Clear{});
    Snackbar::showMessage(this, QStringLiteral("Mining history cleared"), Snackbar::Kind::Info);
}

QCoro::Task<void> MinerAppHome::_checkBackgroundServiceStatus()
{
    QPointer<MinerAppHome> self(this);
    const bool running = co_await _backgroundService.isServiceRunning();
    if (self)
        _isBackgroundServiceRunning = running;
}

QCoro::Task<void> MinerAppHome::_startBackgroundService()
{
    if (_isBackgroundServiceRunning)
        co_return;
    QPointer<MinerAppHome> self(this);
    const bool started = co_await _backgroundService.startService();
    if (!self || !started)
        co_return;
    _isBackgroundServiceRunning = true;
    _redraw();
    emit jobsChanged();
    // Without a tray the switch is hidden and closing the window asks as always.
    if (_trayAvailable)
        Snackbar::showMessage(this, QStringLiteral("Background mining enabled: closing the window keeps mining in the system tray"),
                              Snackbar::Kind::Success);
}

QCoro::Task<void> MinerAppHome::_stopBackgroundService()
{
    if (!_isBackgroundServiceRunning)
        co_return;
    QPointer<MinerAppHome> self(this);
    const bool stopped = co_await _backgroundService.stopService();
    if (!self || !stopped)
        co_return;
    _isBackgroundServiceRunning = false;
    _redraw();
    emit jobsChanged();
}

// A desktop asks no permission to notify, and has no battery optimisation to opt out
// of: both requests answer at once.
QCoro::Task<void> MinerAppHome::_requestPermissions()
{
    logLine(QStringLiteral("Notification permission status: granted"));
    co_return;
}

void MinerAppHome::_onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        startDetached(_checkBackgroundServiceStatus(), QStringLiteral("Checking background mining"));
        return;
    }
    // Background mining is the user's switch: losing the focus does not turn it on.
    startDetached(_miningService.saveJobState(), QStringLiteral("Saving job state"));
}
