#pragma once

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

#include "services/mining_service.h"
#include "widgets/job_outcome_line.h"

class BackgroundMiningService;
class MiningCard;
class WarningBanner;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The home screen: one mining card per running job, the controls over them, and the
// one place where the coordinator's job updates and completions are turned into what
// the user sees. State of the screen lives here; the work is the services'.
class MinerAppHome : public QWidget {
    Q_OBJECT
public:
    using JobUpdateCallback = std::function<void(const QVariantMap&)>;

    explicit MinerAppHome(QWidget* parent = nullptr);
    MinerAppHome(MiningService& miningService, BackgroundMiningService& backgroundService,
                 QWidget* parent = nullptr);
    ~MinerAppHome() override;

    // The home screen of the window that holds `context`, if any.
    static MinerAppHome* of(QWidget* context);
    // The process-wide hook through which other screens hand over job updates.
    static void registerJobUpdateCallback(JobUpdateCallback callback);
    static void sendJobUpdate(const QVariantMap& update);

    QCoro::Task<void> refreshActiveJobs();

    // Once the start-up reads have answered (stored jobs checked, interrupted jobs
    // looked at), so the screen shows what it will without the user.
    bool isReady() const { return _startUpReads == 0; }

    // What the screen shows, for tests and for screens that hand jobs over.
    // Jobs whose found ticket is on its way to the node now.
    QStringList broadcastingJobIds() const;
    QStringList shownJobIds() const { return _jobOrder; }
    QVariantMap jobView(const QString& jobId) const { return _activeJobs.value(jobId); }
    bool isPausedShown(const QString& jobId) const { return _pausedJobs.value(jobId, false); }
    bool isBackgroundServiceRunning() const { return _isBackgroundServiceRunning; }
    // The finished jobs' lines at the top, newest first.
    QStringList outcomeJobIds() const;

    // Creates and starts a job, as the create dialog's "Create" does.
    void createJob(const QString& content, const QString& leader, const QString& owner,
                   qint64 height, const QString& rewardType, qint64 difficulty,
                   qint64 startNonce, qint64 endNonce);

signals:
    void ready();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _buildScreen();
    QWidget* _buildAppBar();
    void _openHistory();
    void _placeFloatingButtons();
    void _redraw();
    void _syncCards();
    MiningCard* _cardFor(const QString& jobId);

    void _putView(const QString& jobId, const QVariantMap& view);
    void _removeJob(const QString& jobId);
    static QVariantMap _parameterView(const QString& content, const QString& leader,
                                      const QString& owner, qint64 height,
                                      const QString& rewardType, qint64 difficulty,
                                      qint64 startNonce, qint64 endNonce);

    QCoro::Task<void> _duringStartUp(QCoro::Task<void> read);
    QCoro::Task<void> _loadActiveJobs();
    QCoro::Task<void> _resumeInterruptedJobs();
    void _scrollToCard(const QString& jobId);
    // Shown and kept until dismissed, across restarts.
    void _showOutcome(const JobOutcomeLine::Outcome& outcome);
    void _placeOutcome(const JobOutcomeLine::Outcome& outcome);
    // The lines kept from earlier, and a line for every found ticket the node never
    // answered for.
    QCoro::Task<void> _restoreOutcomes();
    void _announceCompletion(const QString& jobId, const JobOutcomeLine::Outcome& outcome,
                             const QString& nonce);
    QCoro::Task<void> _reBroadcast(QString jobId);
    void _showCreateMiningJobDialog();
    QCoro::Task<void> _togglePause(QString jobId);
    void _updateSpeed(const QString& jobId, double multiplier);
    void _stopMining(const QString& jobId);
    QCoro::Task<void> _clearAllJobs();
    QCoro::Task<void> _checkBackgroundServiceStatus();
    QCoro::Task<void> _startBackgroundService();
    QCoro::Task<void> _stopBackgroundService();
    QCoro::Task<void> _requestPermissions();

    // The job store's problems, shown in red until solved.
    void _watchStorageWrites();
    QCoro::Task<void> _checkStoredJobs();
    QCoro::Task<void> _setAsideStoredJobs();
    QCoro::Task<void> _setAsidePreferences();
    void _setAsideFailed(const QString& what, const QString& failure);
    QCoro::Task<void> _startJob(MiningService::StartRequest request);
    void _onApplicationStateChanged(Qt::ApplicationState state);

    // Job updates from the streams, the hook and direct callbacks.
    void _handleStreamUpdate(const QVariantMap& update);
    void _handleJobCompleted(const QVariantMap& message);
    void _handleExternalJobUpdate(const QVariantMap& update);
    void _handleMiningUpdate(const QVariantMap& update);
    void _applyDirectProgress(const QString& jobId, const QVariantMap& update);
    void _addContinuedJobToMainScreen(const QVariantMap& update);
    void _registerNotificationTask(const QString& uniqueName, const QString& title,
                                   const QString& message, bool keepExisting = false);
    static double _safeDoubleValue(const QVariant& value);

    MiningService& _miningService;
    BackgroundMiningService& _backgroundService;
    // Shown jobs in insertion order, with their views.
    QStringList _jobOrder;
    QHash<QString, QVariantMap> _activeJobs;
    QHash<QString, bool> _pausedJobs;
    QHash<QString, qint64> _lastExternalUpdateTimes;
    // Jobs the user ended (clear all) whose completions are still to come: no outcome
    // line for them.
    QSet<QString> _endedByUser;
    bool _isBackgroundServiceRunning = false;
    int _startUpReads = 3; // the _duringStartUp calls of the constructor

    QWidget* _outcomeArea = nullptr;
    QLabel* _interruptedHint = nullptr;
    WarningBanner* _storageWarning = nullptr; // while the job store cannot be read or written
    QHash<QString, QPointer<JobOutcomeLine>> _outcomeLines;
    QLabel* _emptyState = nullptr;
    QScrollArea* _jobList = nullptr;
    QVBoxLayout* _cardLayout = nullptr;
    QHash<QString, QPointer<MiningCard>> _cards;
    QPushButton* _createButton = nullptr;
    QPushButton* _backgroundButton = nullptr;
};
