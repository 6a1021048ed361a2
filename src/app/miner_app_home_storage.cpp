// MinerAppHome: the job store's problems, in red on the screen until they are solved.
#include "app/miner_app_home.h"

#include "platform/preferences_store.h"
#include "services/mining_service.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/snackbar.h"
#include "widgets/warning_banner.h"

// A job store or preferences that cannot be written must not look like ones that can:
// each banner stays until a write works again. The preferences hold their changes
// meanwhile and can be written again at the user's word (space freed, say).
void MinerAppHome::_watchStorageWrites()
{
    const auto tellIn = [self = QPointer<MinerAppHome>(this)](WarningBanner* MinerAppHome::*banner, QString action,
                                                             std::function<void()> onAction) {
        return [self, banner, action, onAction](const std::optional<QString>& message) {
            if (!self)
                return;
            if (message)
                (self->*banner)->showWarning(*message, action, onAction);
            else
                (self->*banner)->clear();
        };
    };
    _miningService.setStorageWriteFailureListener(tellIn(&MinerAppHome::_storageWarning, {}, {}));
    PreferencesStore& preferences = PreferencesStore::instance();
    preferences.setWriteFailureListener(tellIn(&MinerAppHome::_preferencesWarning, QStringLiteral("Try again"),
                                               [&preferences] { preferences.writeAgain(); }));
}

// A stored list that cannot be read refuses every job operation; the user learns it at
// once, and can keep the text aside and go on with what can be read.
QCoro::Task<void> MinerAppHome::_checkStoredJobs()
{
    QPointer<MinerAppHome> self(this);
    if (const std::optional<QString> problem = PreferencesStore::instance().readProblem()) {
        logLine(*problem);
        _storageWarning->showWarning(*problem, QStringLiteral("Set aside and continue"), [this] {
            startDetached(_setAsidePreferences(), QStringLiteral("Setting aside the preferences"));
        });
        co_return;
    }
    MiningJobService& store = _miningService.jobStore(); // outlives the screen
    const std::optional<QString> problem = co_await store.readProblem();
    if (!self || !problem)
        co_return;
    logLine(QStringLiteral("Stored jobs could not be read: %1").arg(*problem));
    _storageWarning->showWarning(QStringLiteral("Stored jobs could not be read: %1").arg(*problem),
                                 QStringLiteral("Set aside and continue"), [this] {
                                     startDetached(_setAsideStoredJobs(), QStringLiteral("Setting aside stored jobs"));
                                 });
}

// A set-aside that failed says so and leaves the banner's action for another try.
void MinerAppHome::_setAsideFailed(const QString& what, const QString& failure)
{
    logLine(QStringLiteral("Error setting aside %1: %2").arg(what.toLower(), failure));
    _storageWarning->setActionEnabled(true);
    Snackbar::showMessage(this, QStringLiteral("%1 could not be set aside: %2").arg(what, failure), Snackbar::Kind::Error);
}

// The unreadable document is kept whole under a backup name; what could be read of it
// (settings and jobs) goes on, and the jobs are looked at again.
QCoro::Task<void> MinerAppHome::_setAsidePreferences()
{
    QPointer<MinerAppHome> self(this);
    _storageWarning->setActionEnabled(false);
    std::optional<PreferencesStore::SetAside> done;
    std::optional<QString> failure;
    try {
        done = co_await PreferencesStore::instance().setAsideUnreadable();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        _setAsideFailed(QStringLiteral("The preferences"), *failure);
        co_return;
    }
    _storageWarning->clear();
    Snackbar::showMessage(this, QStringLiteral("Preferences kept as \"%1\"; %2 readable settings go on")
                                    .arg(done->keptAs)
                                    .arg(done->kept),
                          Snackbar::Kind::Info, 6000);
    co_await _checkStoredJobs();
}

QCoro::Task<void> MinerAppHome::_setAsideStoredJobs()
{
    QPointer<MinerAppHome> self(this);
    MiningJobService& store = _miningService.jobStore();
    _storageWarning->setActionEnabled(false);
    std::optional<MiningJobService::SetAside> done;
    std::optional<QString> failure;
    try {
        done = co_await store.setAsideUnreadable();
    } catch (const std::exception& e) {
        failure = userText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        _setAsideFailed(QStringLiteral("Stored jobs"), *failure);
        co_return;
    }
    // A failed write of the readable jobs has replaced the banner's text meanwhile.
    if (_storageWarning->text().startsWith(QStringLiteral("Stored jobs could not be read")))
        _storageWarning->clear();
    if (!done)
        co_return; // readable after all
    const QString loaded = done->loaded == 1 ? QStringLiteral("1 readable job")
                                             : QStringLiteral("%1 readable jobs").arg(done->loaded);
    Snackbar::showMessage(this,
                          done->wholeDatabase
                              ? QStringLiteral("The job database is kept as \"%1\"; a new one is started").arg(done->keptAs)
                              : QStringLiteral("Stored jobs kept in \"%1\"; %2 loaded").arg(done->keptAs, loaded),
                          Snackbar::Kind::Info);
    // Behind the database, the earlier list may have its own problem.
    if (done->wholeDatabase)
        co_await _checkStoredJobs();
}

// A job that cannot start (its store cannot be read) takes its card away again and
// says why; one that started keeps its card even when storing it failed, since it is
// then held in memory and the banner tells of the write.
QCoro::Task<void> MinerAppHome::_startJob(MiningService::StartRequest request)
{
    QPointer<MinerAppHome> self(this);
    MiningService& mining = _miningService;
    const QString jobId = request.jobId;
    std::optional<QString> failure;
    try {
        co_await mining.startMining(std::move(request));
    } catch (const std::exception& e) {
        failure = userText(e);
    }
    if (!failure)
        co_return;
    logLine(QStringLiteral("Error starting job %1: %2").arg(jobId, *failure));
    if (!self || mining.getJobSync(jobId))
        co_return;
    _apply(HomeJobList::Remove{jobId});
    Snackbar::showMessage(this, QStringLiteral("Job not started: %1").arg(*failure), Snackbar::Kind::Error);
}
