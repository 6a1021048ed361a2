#pragma once

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "services/mining_service.h"
#include "ui/home_job_list.h"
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
class AppContext;
class MinerAppHome : public QWidget {
    Q_OBJECT
public:
    explicit MinerAppHome(AppContext& context, QWidget* parent = nullptr);
    MinerAppHome(MiningService& miningService, BackgroundMiningService& backgroundService, AppContext& context,
                 QWidget* parent = nullptr);
    ~MinerAppHome() override;

    // The home screen of the window that holds `context`, if any.
    static MinerAppHome* of(QWidget* context);
    QCoro::Task<void> refreshActiveJobs();

    // Once the start-up reads have answered (stored jobs checked, interrupted jobs
    // looked at), so the screen shows what it will without the user.
    bool isReady() const { return _startUpReads == 0; }

    // What the screen shows, for tests and for screens that hand jobs over.
    // Jobs whose found ticket is on its way to the node now.
    QStringList broadcastingJobIds() const;
    QStringList shownJobIds() const { return _jobs.jobIds(); }
    const HomeJobList::Row* jobRow(const QString& jobId) const { return _jobs.row(jobId); }
    bool isPausedShown(const QString& jobId) const { return _jobs.row(jobId) && _jobs.row(jobId)->paused; }
    bool isBackgroundServiceRunning() const { return _isBackgroundServiceRunning; }
    const QList<HomeJobList::Row>& jobRows() const { return _jobs.rows(); }
    QString policyLine() const { return _jobs.policyLine(); }
    // Background mining keeps the jobs mining in the system tray: without a tray the
    // switch is not offered.
    void setTrayAvailable(bool available);
    void pauseAll();
    void resumeAll();
    // The finished jobs' lines at the top, newest first.
    QStringList outcomeJobIds() const;

    // Creates and starts a job, as the create dialog's "Create" does.
    void createJob(const QString& content, const QString& leader, const QString& owner,
                   qint64 height, const QString& rewardType, qint64 difficulty,
                   qint64 startNonce, qint64 endNonce);

signals:
    void ready();
    // The shown jobs, their figures or background mining changed.
    void jobsChanged();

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

    // Every change of the shown jobs goes through here, and is drawn.
    void _apply(const HomeJobList::Change& change);
    // A stored or running job's row before any report: where its search stands.
    static HomeJobList::Show _shown(const MiningJob& job);

    QCoro::Task<void> _duringStartUp(QCoro::Task<void> read);
    QCoro::Task<void> _loadActiveJobs();
    QCoro::Task<void> _resumeInterruptedJobs();
    // The outcome lines wait for the resume: thousands of them must not hold it back.
    QCoro::Task<void> _resumeThenShowOutcomes();
    void _scrollToCard(const QString& jobId);
    // Shown and kept until dismissed, across restarts.
    void _showOutcome(const JobOutcomeLine::Outcome& outcome);
    void _placeOutcome(const JobOutcomeLine::Outcome& outcome, bool show = true);
    // The lines kept from earlier, and a line for every found ticket the node never
    // answered for.
    QCoro::Task<void> _restoreOutcomes();
    // Placed a few at a time, so that the window stays live meanwhile; a job whose line
    // is up already (a newer outcome) keeps it.
    QCoro::Task<void> _placeOutcomes(QList<JobOutcome> outcomes);
    void _announceCompletion(const QString& jobId, const JobOutcomeLine::Outcome& outcome,
                             const QString& nonce);
    QCoro::Task<void> _reBroadcast(QString jobId);
    void _showCreateMiningJobDialog();
    QCoro::Task<void> _togglePause(QString jobId);
    // Every shown job whose paused flag is not `paused` is toggled.
    void _setAllPaused(bool paused);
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

    // What the coordinator tells of its jobs.
    void _handleProgress(const JobProgress& progress);
    void _handleJobCompleted(const JobOutcome& outcome);
    // While mining goes on in the background, each quarter of a job's range reached is
    // told once.
    void _notifyQuarter(const JobProgress& progress);
    void _registerNotificationTask(const QString& uniqueName, const QString& title,
                                   const QString& message, bool keepExisting = false);

    MiningService& _miningService;
    BackgroundMiningService& _backgroundService;
    HomeJobList _jobs;
    QHash<QString, int> _toldQuarters;
    // Jobs the user ended (clear all) whose completions are still to come: no outcome
    // line for them.
    QSet<QString> _endedByUser;
    bool _isBackgroundServiceRunning = false;
    bool _trayAvailable = false;
    int _startUpReads = 2; // the _duringStartUp calls of the constructor

    QWidget* _outcomeArea = nullptr;
    QLabel* _interruptedHint = nullptr;
    QLabel* _policyBanner = nullptr; // the mining policy's line over the cards
    AppContext& _context;
    WarningBanner* _storageWarning = nullptr; // while the job store cannot be read or written
    WarningBanner* _preferencesWarning = nullptr; // while the preferences cannot be written
    QHash<QString, QPointer<JobOutcomeLine>> _outcomeLines;
    QLabel* _emptyState = nullptr;
    QLabel* _emptyHint = nullptr; // how to make the first job
    QScrollArea* _jobList = nullptr;
    QVBoxLayout* _cardLayout = nullptr;
    QHash<QString, QPointer<MiningCard>> _cards;
    QPushButton* _createButton = nullptr;
    QPushButton* _backgroundButton = nullptr;
};
