#pragma once

#include "models/mining_job.h"
#include "models/mining_worker.h"
#include "services/mining_job_service.h"
#include "services/node_service.h"
#include "utils/async_mutex.h"
#include "utils/message_port.h"
#include "utils/worker_isolate.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

// The coordinator of all mining: starts a job on one worker per configured core,
// feeds the workers batch after batch, turns their reports into figures, records and
// broadcasts a solution, and pauses, steers, stops and saves jobs. Everything runs on
// the user-interface thread; workers speak to it only through ports.
//
// Rates in its messages are attempts per second; remaining times are seconds.
class MiningService : public QObject {
    Q_OBJECT
public:
    using UpdateCallback = std::function<void(const QVariantMap&)>;
    using WorkerNonces = QMap<int, qint64>;

    static constexpr qint64 kBatchSize = 10'000;
    static constexpr qint64 kWindowSize = 10'000'000;
    static constexpr int kInitialCpuCores = 4;
    static constexpr int kHashRateHistoryLength = 10;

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
        UpdateCallback onUpdate{};
        // A continued job: where the search stands, and how fast it went.
        std::optional<qint64> resumeFromNonce{};
        std::optional<double> speedMultiplier{};
        std::optional<WorkerNonces> workerLastNonces{};
    };

    // The application's one coordinator, created on first use.
    static MiningService& instance();
    // The application uses instance(); tests make their own.
    explicit MiningService(QObject* parent = nullptr);
    ~MiningService() override;

    QCoro::Task<void> startMining(StartRequest request);
    void stopMining(const QString& jobId);
    QCoro::Task<bool> togglePause(QString jobId);
    QCoro::Task<void> updateSpeed(QString jobId, double multiplier);
    void updateCpuCores(int cores);
    QCoro::Task<void> saveJobState();
    QCoro::Task<void> clearAllJobs();
    void dispose();
    QCoro::Task<void> reBroadcastTicket(QString jobId);

    QCoro::Task<std::optional<MiningJob>> getJob(QString jobId);
    std::optional<MiningJob> getJobSync(const QString& jobId) const;
    QCoro::Task<QList<MiningJob>> getActiveJobs();
    QList<MiningJob> getCurrentlyActiveJobs() const;
    int getActiveWorkerCount(const QString& jobId) const;
    QCoro::Task<double> getJobSpeedMultiplier(QString jobId);
    int cpuCores() const { return _cpuCores; }

signals:
    // Both are delivered after the publishing step returns, in publishing order.
    void jobUpdates(const QVariantMap& update);
    void jobCompleted(const QVariantMap& completion);

private:
    QCoro::Task<void> _initializeService();
    void _spawnWorkers(const MiningJob& job, qint64 base,
                       const std::optional<WorkerNonces>& workerLastNonces);
    QCoro::Task<void> _storeStartedJob(QString jobId);
    void _createWorker(const MiningJob& job, int workerId, qint64 start, qint64 end);
    void _onWorkerMessage(const QString& jobId, int workerId, qint64 start, qint64 end,
                          QVariantMap message);
    void _handleWorkerUpdate(const QVariantMap& message);
    void _recordWorkerNonce(const QString& jobId, int workerId, qint64 nonce);
    void _countAttempts(const QString& jobId, int workerId, qint64 from, qint64 to);
    double _workerRate(const QString& jobId, int workerId);
    void _assignNextBatch(const QString& jobId, int workerId);
    void _finishExhaustedJob(const QString& jobId);

    void _updateJobStats(const QString& jobId);
    double _calculateStableHashRate(qint64 processed, const LocalDateTime& startTime,
                                    QList<double>& history) const;
    double _calculateStableRemainingTime(qint64 currentNonce, qint64 endNonce, qint64 processed,
                                         const LocalDateTime& startTime,
                                         QList<double>& history) const;
    void _broadcastJobUpdate(const QString& jobId);
    QVariantMap _statisticsMessage(const QString& jobId) const;
    QVariantList _workerDetails(const QString& jobId) const;
    void _publishUpdate(const QVariantMap& update);
    void _publishCompletion(const QVariantMap& completion);

    QCoro::Task<void> _handleSolution(QVariantMap message, QString jobId, MiningJob job,
                                      UpdateCallback onHandled);
    QVariantMap _solvedUpdate(const QString& jobId, qint64 nonce) const;
    void _stopAllWorkersExcept(const QString& jobId, int winner);
    void _completeJob(const QString& jobId, const UpdateCallback& onDone,
                      std::optional<QString> error = std::nullopt);
    void _failJob(const QString& jobId, const QString& workerError);
    void _cleanupJob(const QString& jobId);
    void _sendCommandToWorkers(const QString& jobId, const QString& command);
    void _sendToWorker(const QString& jobId, int workerId, const QVariantMap& command);
    void _terminateWorker(const QString& jobId, int workerId);
    QCoro::Task<void> _savePausedState(QString jobId, MiningJob record);
    std::optional<double> _speedFor(const MiningJob& job) const;

    QCoro::Task<void> _broadcastTicket(QString jobId, MiningJob job, qint64 nonce);
    QCoro::Task<QString> _sendTicket(const MiningJob& job, qint64 nonce);
    void _recordBroadcast(const QString& jobId, const MiningJob& outcome);

    // Worker records of a job, found by worker number.
    MiningWorker* _worker(const QString& jobId, int workerId);

    int _cpuCores = kInitialCpuCores;
    // std::map: a job record has no empty state, so no default-constructing lookups.
    using JobRecords = std::map<QString, MiningJob>;
    JobRecords _activeJobRecords;
    JobRecords _pausedJobRecords;
    JobRecords _completedJobRecords;
    QMap<QString, QList<MiningWorker>> _jobWorkers;
    QMap<QString, QMap<int, QPointer<WorkerIsolate>>> _workerContexts;
    QMap<QString, QMap<int, QPointer<ReceivePort>>> _workerInboundPorts;
    QMap<QString, QMap<int, QPointer<SendPort>>> _workerCommandPorts;
    QMap<QString, QList<QMetaObject::Connection>> _workerSubscriptions;
    QMap<QString, double> _speedMultipliers;
    QMap<QString, QVariantMap> _jobStats;
    QMap<QString, QList<double>> _hashRateHistory;
    QMap<QString, qint64> _nextNonce;
    QMap<QString, qint64> _windowEnd;
    QMap<QString, UpdateCallback> _updateCallbacks;
    // Attempts each worker made since its last progress report, and when that was. A
    // worker's own count restarts with every batch, which at higher speeds is several
    // times between two reports, so the coordinator counts from the nonces it reports.
    struct RateWindow {
        qint64 startedAtMs = 0;
        qint64 attempts = 0;
    };
    QMap<QString, QMap<int, RateWindow>> _rateWindows;
    AsyncMutex _lock;
    MiningJobService _jobService;
    NodeService _nodeService;
};
