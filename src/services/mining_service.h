#pragma once

#include "models/job_outcome.h"
#include "models/job_progress.h"
#include "models/mining_job.h"
#include "models/worker_report.h"
#include "models/mining_worker.h"
#include "services/mining_job_service.h"
#include "services/node_service.h"
#include "services/job_run.h"
#include "services/keep_awake.h"
#include "services/mining_policy.h"
#include "utils/clock.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>

// The coordinator of all mining: starts a job on one worker per configured core,
// feeds the workers batch after batch, turns their reports into figures, records and
// broadcasts a solution, and pauses, steers, stops and saves jobs. Everything runs on
// the user-interface thread; workers speak to it only through ports.
//
// All it knows of a started job is one JobRun; removing the run is cleaning the job up.
// Its state changes only in steps that do not wait, so no lock is needed: an operation
// that waits (for the store or the node) looks its run up again afterwards, by serial,
// and a found solution is stored before anything else that can fail.
//
// Rates in its messages are attempts per second; remaining times are seconds.
class MiningService : public QObject {
    Q_OBJECT
public:
    using WorkerNonces = QMap<int, qint64>;

    static constexpr qint64 kBatchSize = NonceAllocator::kBatchSize;
    static constexpr int kInitialCpuCores = 4;
    static constexpr qint64 kJobReadingIntervalMs = 1000;

    struct StartRequest {
        QString jobId;
        QString content;
        QString leader;
        QString owner;
        qint64 height;
        QString rewardType;
        qint64 difficulty;
        qint64 startNonce;
        qint64 endNonce;
        // A continued job: where the search stands, how fast it went, when it began and
        // how long it has mined.
        std::optional<qint64> resumeFromNonce{};
        std::optional<double> speedMultiplier{};
        std::optional<WorkerNonces> workerLastNonces{};
        std::optional<LocalDateTime> startTime{};
        std::optional<qint64> miningMs{};
        std::optional<WorkerNonces> workerBatchEnds{};

        // Goes on with the stored job exactly where it stands: its workers' batches, its
        // speed and its times. The one way to start a job that was stored.
        static StartRequest continuing(const MiningJob& job);
    };

    // What a pause or resume request came to.
    enum class PauseToggle {
        Paused,
        Resumed,
        NotRunning, // no such job, or no workers: the caller may start it afresh
        Solved, // a worker found its ticket; there is nothing left to pause
    };

    // The application's one coordinator, created on first use.
    static MiningService& instance();
    // The application uses instance(); tests make their own, with their own clock.
    explicit MiningService(QObject* parent = nullptr, Clock clock = systemClock());
    ~MiningService() override;

    // Fails with "Cannot continue a completed job" when the stored job has ended, and
    // without starting anything when the job store cannot be read (nothing could be
    // saved of the job).
    QCoro::Task<void> startMining(StartRequest request);
    void stopMining(const QString& jobId);
    QCoro::Task<PauseToggle> togglePause(QString jobId);
    QCoro::Task<void> updateSpeed(QString jobId, double multiplier);
    void updateCpuCores(int cores);
    // How every job that the user has not paused mines from now on: its power, and a
    // pause for a reason that ends by itself. A job the user paused stays paused.
    void applyPolicy(const PolicyDecision& decision);
    const PolicyDecision& policy() const { return _policy; }
    // The user's "keep the computer awake while mining"; takes effect at once.
    void updateKeepAwake(bool on);
    bool keepsAwake() const { return _keepAwake.enabled(); }
    // Told when job-store writes start failing and when they work again (see
    // MiningJobService).
    void setStorageWriteFailureListener(std::function<void(const std::optional<QString>&)> listener)
    {
        _jobService.setWriteFailureListener(std::move(listener));
    }
    // The job store, for its read problem and for setting aside what cannot be read.
    MiningJobService& jobStore() { return _jobService; }
    QCoro::Task<void> saveJobState();
    // Running jobs' progress is stored this often, so a crash or a power cut costs at most
    // this much work (tests shorten it).
    static constexpr std::chrono::milliseconds kProgressSaveInterval{10'000};
    void setProgressSaveInterval(std::chrono::milliseconds interval) { _progressSaves.setInterval(interval); }
    QCoro::Task<void> clearAllJobs();
    // Shut-down: every running job is stored as it stands, not completed, and marked as
    // interrupted, so it can be continued (or started again at the next launch); a
    // paused one is stored the same way, unmarked; a solved one keeps its solution.
    void dispose();
    // Stored jobs that a shut-down interrupted and that nobody has started since.
    QCoro::Task<QList<MiningJob>> getInterruptedJobs();
    QCoro::Task<void> reBroadcastTicket(QString jobId);
    // Tickets on their way to the node now: a quit would cut them off unanswered.
    QStringList broadcastingJobIds() const { return _broadcasting.keys(); }
    bool isBroadcasting(const QString& jobId) const { return _broadcasting.contains(jobId); }

    QCoro::Task<std::optional<MiningJob>> getJob(QString jobId);
    std::optional<MiningJob> getJobSync(const QString& jobId) const;
    QCoro::Task<QList<MiningJob>> getActiveJobs();
    // The history's queries over the store (fail with the store's load error): the
    // jobs from `offset` on, at most `limit` of them (every one when negative).
    QCoro::Task<QList<MiningJob>> getFilteredJobs(JobQuery query, qsizetype offset = 0, qsizetype limit = -1);
    QCoro::Task<JobFilterOptions> getFilterOptions();
    // Stored jobs with a found ticket the node neither accepted nor refused.
    QCoro::Task<QList<MiningJob>> getUnansweredTickets();
    QList<MiningJob> getCurrentlyActiveJobs() const;
    // The jobs this process mines now (paused ones too); every other stored job that has
    // not ended is stopped.
    QStringList runningJobIds() const;
    int getActiveWorkerCount(const QString& jobId) const;
    // Attempts per second of the job's workers together over their last reports within
    // the span, counted from the nonces they advanced; 0 for a job that is not running.
    double getJobRate(const QString& jobId, qint64 spanMs) const;
    QCoro::Task<double> getJobSpeedMultiplier(QString jobId);
    int cpuCores() const { return _cpuCores; }

signals:
    // Both are delivered after the publishing step returns, in publishing order.
    // After every worker report of a running job, and when it pauses, resumes or finds
    // its ticket.
    void jobUpdates(const JobProgress& progress);
    // Once per run: its ticket answered (or not) by the node, its range used up, a
    // failure, or the user's stop.
    void jobCompleted(const JobOutcome& outcome);
    // The user asked to keep the computer awake while mining and the platform cannot:
    // said once per session, not at every job's start (the log has every refusal).
    void keepAwakeRefused(const QString& message);

private:
    QCoro::Task<void> _initializeService();
    void _saveProgress();
    void _markRunning(const QString& jobId, bool running);
    QCoro::Task<std::optional<MiningJob>> _storedJob(const QString& jobId);
    JobRun& _beginRun(const StartRequest& request);
    void _spawnWorkers(JobRun& run);
    QCoro::Task<void> _storeStartedJob(QString jobId, quint64 serial, bool stored);
    void _createWorker(JobRun& run, WorkerSlot& slot, NonceAllocator::Batch batch);
    void _onWorkerMessage(const QString& jobId, int workerId, qint64 start, qint64 end,
                          const QVariantMap& message);
    void _handleWorkerReport(const WorkerReport& report);
    void _recordWorkerNonce(JobRun& run, int workerId, qint64 nonce);
    // The job's record takes over where its allocator stands.
    void _followAllocator(JobRun& run);
    void _countAttempts(JobRun& run, WorkerSlot& slot, qint64 reportedNonce);
    void _assignNextBatch(const QString& jobId, int workerId);
    void _finishExhaustedJob(const QString& jobId);
    qint64 _cellsPerBatch(const JobRun& run) const;

    void _keepRecentRate(JobRun& run);
    JobProgress _progressOf(const JobRun& run) const;
    void _publishProgress(const QString& jobId);
    void _publishCompletion(const JobOutcome& outcome);

    QCoro::Task<void> _handleSolution(WorkerReport solution, QString jobId);
    MiningJob _solvedRecord(const JobRun& run, const WorkerReport& solution) const;
    QCoro::Task<void> _storeSolution(MiningJob solved);
    void _stopAllWorkersExcept(const QString& jobId, int winner);
    // Ends the run without a solution: its range used up, or (with an error) failed.
    void _completeJob(const QString& jobId, std::optional<QString> error = std::nullopt);
    void _failJob(const QString& jobId, const QString& workerError);
    void _cleanupJob(const QString& jobId);
    void _endRun(const QString& jobId);
    // Mining is a run that is not paused; told after every change of that.
    void _refreshKeepAwake();
    // The run follows the policy in force: paused or going on, at full speed or not.
    void _followPolicy(JobRun& run);
    void _tellKeepAwakeRefused();
    void _interruptJob(const QString& jobId);
    MiningJob _savedState(const JobRun& run) const;
    void _sendCommandToWorkers(const QString& jobId, const QString& command);
    QCoro::Task<void> _saveStoppedState(QString jobId, MiningJob record);
    std::optional<double> _speedFor(const MiningJob& job) const;

    // Answers the node's hash; fails (after storing the failure) when the node refused.
    QCoro::Task<QString> _broadcastTicket(QString jobId, quint64 serial, MiningJob job, qint64 nonce);
    QCoro::Task<QString> _sendTicket(const MiningJob& job, qint64 nonce);
    void _recordBroadcast(const QString& jobId, quint64 serial, const MiningJob& outcome);
    QCoro::Task<void> _storeOutcome(MiningJob outcome);

    // The job's run: started, and not yet stopped, ended or past its broadcast.
    JobRun* _run(const QString& jobId);
    const JobRun* _run(const QString& jobId) const;
    // The same run an operation began with, not a later one of the same job id.
    JobRun* _run(const QString& jobId, quint64 serial);

    // Held while a job's ticket is on its way to the node.
    class Broadcasting {
    public:
        Broadcasting(MiningService& service, QString jobId);
        ~Broadcasting();
        Broadcasting(const Broadcasting&) = delete;
        Broadcasting& operator=(const Broadcasting&) = delete;

    private:
        MiningService& _service;
        QString _jobId;
    };

    int _cpuCores = kInitialCpuCores;
    PolicyDecision _policy;
    QMap<QString, int> _broadcasting;
    const Clock _clock;
    QTimer _progressSaves;
    // std::map: runs never move, so a reference stays good while the run exists.
    std::map<QString, JobRun> _runs;
    quint64 _lastSerial = 0;
    // Outlives runs on purpose: a job started again in this process keeps its speed.
    QMap<QString, double> _speedMultipliers;
    MiningJobService _jobService;
    NodeService _nodeService;
    // The wake lock may answer after this service is gone.
    KeepAwake _keepAwake{[self = QPointer<MiningService>(this)] {
        if (self)
            self->_tellKeepAwakeRefused();
    }};
    bool _toldKeepAwakeRefused = false;
};
