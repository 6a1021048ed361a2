// MinerAppHome: the screen, its state and the user's actions.
#include "app/miner_app_home.h"

#include "app/app_context.h"

#include "app/miner_app.h"
#include "screens/history_screen.h"
#include "screens/identity_screen.h"
#include "screens/settings_screen.h"
#include "services/background_service.h"
#include "services/mining_service.h"
#include "utils/log.h"
#include "utils/start_detached.h"
#include "widgets/app_bar.h"
#include "widgets/create_mining_job_dialog.h"
#include "ui/icons.h"
#include "ui/look.h"
#include "widgets/mining_card.h"
#include "widgets/snackbar.h"
#include "widgets/warning_banner.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include <qcoro/qcorosignal.h>

namespace {
constexpr int kFloatingMargin = Look::kFloatingMargin;
constexpr int kFloatingGap = 16;
constexpr int kFloatingBand = kFloatingMargin + 56 + kFloatingGap + 40 + 8;
} // namespace

MinerAppHome::MinerAppHome(AppContext& context, QWidget* parent)
    : MinerAppHome(MiningService::instance(), BackgroundMiningService::instance(), context, parent)
{
}

MinerAppHome::MinerAppHome(MiningService& miningService, BackgroundMiningService& backgroundService,
                           AppContext& context, QWidget* parent)
    : QWidget(parent), _miningService(miningService), _backgroundService(backgroundService), _context(context)
{
    setObjectName("minerAppHome");
    // The coordinator mines as the policy decides, from its first job on.
    connect(&context.policy(), &MiningPolicyService::decisionChanged, &_miningService, &MiningService::applyPolicy);
    _miningService.applyPolicy(context.policy().decision());
    _buildScreen();
    startDetached(_loadActiveJobs(), QStringLiteral("Loading active jobs"));
    startDetached(_duringStartUp(_resumeThenShowOutcomes()), QStringLiteral("Resuming interrupted jobs"));
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &MinerAppHome::_onApplicationStateChanged);
    connect(&_miningService, &MiningService::jobUpdates, this, &MinerAppHome::_handleProgress);
    connect(&_miningService, &MiningService::jobCompleted, this, &MinerAppHome::_handleJobCompleted);
    connect(&_miningService, &MiningService::keepAwakeRefused, this, [this](const QString& message) {
        Snackbar::showMessage(this, message, Snackbar::Kind::Warning, 8000);
    });
    _watchStorageWrites();
    startDetached(_duringStartUp(_checkStoredJobs()), QStringLiteral("Checking stored jobs"));
    startDetached(_checkBackgroundServiceStatus(), QStringLiteral("Checking background mining"));
    startDetached(_requestPermissions(), QStringLiteral("Requesting permissions"));
}

QStringList MinerAppHome::broadcastingJobIds() const
{
    return _miningService.broadcastingJobIds();
}

MinerAppHome::~MinerAppHome()
{
    startDetached(_miningService.saveJobState(), QStringLiteral("Saving job state"));
    disconnect(qApp, nullptr, this, nullptr);
    _miningService.dispose();
}

MinerAppHome* MinerAppHome::of(QWidget* context)
{
    MinerApp* app = MinerApp::of(context);
    return app ? app->home() : nullptr;
}

QCoro::Task<void> MinerAppHome::_duringStartUp(QCoro::Task<void> read)
{
    QPointer<MinerAppHome> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && --_startUpReads == 0)
        emit ready();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MinerAppHome::refreshActiveJobs()
{
    logLine(QStringLiteral("Refreshing active jobs from external call"));
    co_await _loadActiveJobs();
}

// ---- the screen --------------------------------------------------------------------

void MinerAppHome::_buildScreen()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildAppBar());

    _outcomeArea = new QWidget(this);
    _outcomeArea->setObjectName("outcomeArea");
    auto* outcomes = new QVBoxLayout(_outcomeArea);
    outcomes->setContentsMargins(16, 8, 16, 0);
    outcomes->setSpacing(6);
    _outcomeArea->hide();
    layout->addWidget(_outcomeArea);
    _interruptedHint = new QLabel(this);
    _interruptedHint->setObjectName("interruptedHint");
    _interruptedHint->setTextFormat(Qt::RichText);
    _interruptedHint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(_interruptedHint, &QLabel::linkActivated, this, [this] {
        _interruptedHint->hide();
        _openHistory();
    });
    _interruptedHint->hide();
    layout->addWidget(_interruptedHint);
    _policyBanner = new QLabel(this);
    _policyBanner->setObjectName("policyBanner");
    _policyBanner->setProperty("role", "policyLine");
    _policyBanner->setWordWrap(true);
    _policyBanner->hide();
    connect(this, &MinerAppHome::jobsChanged, _policyBanner, [this] {
        const QString line = _jobs.policyLine();
        _policyBanner->setText(line);
        _policyBanner->setVisible(!line.isEmpty());
    });
    layout->addWidget(_policyBanner);
    _storageWarning = new WarningBanner(this);
    _storageWarning->setObjectName("storageWarning");
    layout->addWidget(_storageWarning);
    _preferencesWarning = new WarningBanner(this);
    _preferencesWarning->setObjectName("preferencesWarning");
    layout->addWidget(_preferencesWarning);

    _emptyState = new QLabel(QStringLiteral("No active mining jobs"), this);
    _emptyState->setObjectName("emptyState");
    // The two lines meet in the middle of the free space.
    _emptyState->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(_emptyState, 1);
    _emptyHint = new QLabel(this);
    _emptyHint->setObjectName("emptyHint");
    _emptyHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _emptyHint->setWordWrap(true);
    layout->addWidget(_emptyHint, 1);

    _jobList = new QScrollArea(this);
    _jobList->setObjectName("jobList");
    _jobList->setWidgetResizable(true);
    _jobList->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName("jobListContent");
    _cardLayout = new QVBoxLayout(content);
    _cardLayout->setContentsMargins(16, 16, 16, 16);
    _cardLayout->setSpacing(16);
    _cardLayout->addStretch(1);
    _jobList->setWidget(content);
    layout->addWidget(_jobList, 1);
    // The floating buttons stand in a band of their own, so they never cover a card.
    layout->addSpacing(kFloatingBand);

    _backgroundButton = new QPushButton(this);
    _backgroundButton->setObjectName("backgroundButton");
    _backgroundButton->setFixedSize(40, 40);
    _backgroundButton->setIconSize(QSize(22, 22));
    connect(_backgroundButton, &QPushButton::clicked, this, [this] {
        startDetached(_isBackgroundServiceRunning ? _stopBackgroundService() : _startBackgroundService(),
                      QStringLiteral("Switching background mining"));
    });
    _createButton = new QPushButton(this);
    _createButton->setObjectName("newJobButton");
    _createButton->setShortcut(QKeySequence::New);
    _createButton->setToolTip(AppBar::tipWithShortcut(QStringLiteral("Create Mining Job"), _createButton->shortcut()));
    _createButton->setAccessibleName(QStringLiteral("Create Mining Job"));
    _createButton->setIcon(Icons::plus(Qt::white));
    _createButton->setIconSize(QSize(26, 26));
    _createButton->setFixedSize(56, 56);
    connect(_createButton, &QPushButton::clicked, this, &MinerAppHome::_showCreateMiningJobDialog);
    const QString shortcut = _createButton->shortcut().toString(QKeySequence::NativeText);
    _emptyHint->setText(shortcut.isEmpty() ? QStringLiteral("Press + to create a mining job")
                                           : QStringLiteral("Press + or %1 to create a mining job").arg(shortcut));
    _redraw();
    // Messages stand beside the floating buttons, not over them.
    Snackbar::of(this)->setRightInset(kFloatingMargin + _createButton->width());
}

void MinerAppHome::_openHistory()
{
    if (MinerApp* app = MinerApp::of(this))
        app->push(new HistoryScreen(_miningService));
}

QWidget* MinerAppHome::_buildAppBar()
{
    auto* bar = new AppBar(QStringLiteral("ZORC Miner"), false, this);
    bar->setObjectName("appBar");
    QAction* identities = bar->addAction(Icons::people(Qt::white), QStringLiteral("Identity Management"),
                                         "identityAction", QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(identities, &QAction::triggered, this, [this] {
        if (MinerApp* app = MinerApp::of(this))
            app->push(new IdentityScreen);
    });
    QAction* history = bar->addAction(Icons::history(Qt::white), QStringLiteral("Mining History"), "historyAction",
                                      QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &MinerAppHome::_openHistory);
    QAction* settings = bar->addAction(Icons::settings(Qt::white), QStringLiteral("Settings"), "settingsAction",
                                       QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [this] {
        if (MinerApp* app = MinerApp::of(this))
            app->push(new SettingsScreen({_context.policy(), _context.autostart(), _context.facilities()}));
    });
    QAction* clear = bar->addAction(Icons::sweep(Qt::white), QStringLiteral("Clear All Jobs"), "clearAllAction");
    connect(clear, &QAction::triggered, this,
            [this] { startDetached(_clearAllJobs(), QStringLiteral("Clearing all jobs")); });
    return bar;
}

void MinerAppHome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeFloatingButtons();
}

void MinerAppHome::_placeFloatingButtons()
{
    const int right = width() - kFloatingMargin;
    _createButton->move(right - _createButton->width(), height() - kFloatingMargin - _createButton->height());
    _backgroundButton->move(right - (_createButton->width() + _backgroundButton->width()) / 2,
                            _createButton->y() - kFloatingGap - _backgroundButton->height());
    _backgroundButton->raise();
    _createButton->raise();
}

// One redraw: the list, the empty state and the floating buttons follow the state.
void MinerAppHome::_redraw()
{
    const bool empty = _jobs.isEmpty();
    _emptyState->setVisible(empty);
    _emptyHint->setVisible(empty);
    _jobList->setVisible(!empty);
    _syncCards();

    _backgroundButton->setVisible(!empty && _trayAvailable);
    _backgroundButton->setProperty("running", _isBackgroundServiceRunning);
    _backgroundButton->setIcon(Icons::bell(_isBackgroundServiceRunning, Qt::white));
    _backgroundButton->setToolTip(_isBackgroundServiceRunning
            ? QStringLiteral("Stop background mining: closing the window will quit")
            : QStringLiteral("Start background mining: closing the window keeps mining in the system tray"));
    // An icon alone says nothing to a screen reader.
    _backgroundButton->setAccessibleName(_isBackgroundServiceRunning ? QStringLiteral("Stop background mining")
                                                                     : QStringLiteral("Start background mining"));
    _backgroundButton->setAccessibleDescription(_backgroundButton->toolTip());
    style()->unpolish(_backgroundButton);
    style()->polish(_backgroundButton);
    _placeFloatingButtons();
}

void MinerAppHome::_syncCards()
{
    const QStringList shown = _jobs.jobIds();
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value())
            it.value()->deleteLater();
        it = _cards.erase(it);
    }
    for (int i = 0; i < shown.size(); ++i) {
        MiningCard* card = _cardFor(shown[i]);
        if (_cardLayout->indexOf(card) != i)
            _cardLayout->insertWidget(i, card);
    }
}

MiningCard* MinerAppHome::_cardFor(const QString& jobId)
{
    const MiningCard::Inputs inputs{.row = *_jobs.row(jobId), .job = _miningService.getJobSync(jobId)};
    if (MiningCard* card = _cards.value(jobId)) {
        card->setInputs(inputs);
        return card;
    }
    auto* card = new MiningCard(inputs, _jobList->widget());
    connect(card, &MiningCard::onPause, this,
            [this, jobId] { startDetached(_togglePause(jobId), QStringLiteral("Pausing job %1").arg(jobId)); });
    connect(card, &MiningCard::onResume, this,
            [this, jobId] { startDetached(_togglePause(jobId), QStringLiteral("Resuming job %1").arg(jobId)); });
    connect(card, &MiningCard::onStop, this, [this, jobId] { _stopMining(jobId); });
    connect(card, &MiningCard::onSpeedChanged, this,
            [this, jobId](double value) { _updateSpeed(jobId, value); });
    _cards.insert(jobId, card);
    return card;
}

// ---- state -------------------------------------------------------------------------

void MinerAppHome::_apply(const HomeJobList::Change& change)
{
    switch (_jobs.apply(change)) {
    case HomeJobList::Effect::None:
        return;
    case HomeJobList::Effect::Reshaped:
        _redraw();
        break;
    case HomeJobList::Effect::RowChanged:
        // These come for every report of every worker: only the row's own card is drawn.
        if (const auto* progress = std::get_if<JobProgress>(&change))
            _cardFor(progress->jobId);
        else
            _redraw();
        break;
    }
    emit jobsChanged();
}

void MinerAppHome::setTrayAvailable(bool available)
{
    _trayAvailable = available;
    _redraw();
}

HomeJobList::Show MinerAppHome::_shown(const MiningJob& job)
{
    // Nothing tried yet: its start.
    return {.jobId = job.id, .currentNonce = std::max(job.lastTriedNonce, job.startNonce),
            .speedMultiplier = job.speedMultiplier.value_or(1.0)};
}
