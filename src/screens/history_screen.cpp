#include "screens/history_screen.h"

#include "platform/file_saver.h"
#include "services/mining_service.h"
#include "ui/icons.h"
#include "ui/job_csv.h"
#include "ui/job_pages.h"
#include "ui/navigation.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "utils/start_detached.h"
#include "widgets/app_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/job_filter_panel.h"
#include "widgets/mining_job_details.h"
#include "widgets/snackbar.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
enum Page { Loading, Empty, List };
}

HistoryScreen::HistoryScreen(MiningService& miningService, QWidget* parent)
    : QWidget(parent), _miningService(miningService)
{
    setObjectName("historyScreen");
    _pages = new JobPages(
        [this](JobQuery filters, qsizetype offset, qsizetype limit) { return _query(filters, offset, limit); }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildAppBar());

    _filterPanel = new JobFilterPanel({}, _appliedFilters, this);
    connect(_filterPanel, &JobFilterPanel::filtersChanged, this, &HistoryScreen::_applyFilters);
    auto* panelMargin = new QVBoxLayout;
    panelMargin->setContentsMargins(16, 12, 16, 4);
    panelMargin->addWidget(_filterPanel);
    column->addLayout(panelMargin);

    _content = new QStackedWidget(this);
    _content->setObjectName("historyContent");
    auto* loading = new QWidget(_content);
    loading->setObjectName("loadingView");
    auto* spinnerBox = new QVBoxLayout(loading);
    spinnerBox->addWidget(new BusySpinner(36, loading), 0, Qt::AlignCenter);
    auto* empty = new QLabel(QStringLiteral("No jobs found"), _content);
    empty->setObjectName("emptyView");
    empty->setAlignment(Qt::AlignCenter);
    _list = new QScrollArea(_content);
    _list->setObjectName("jobListView");
    _list->setWidgetResizable(true);
    _list->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget;
    cards->setObjectName("jobListContent");
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(16, 8, 16, 16);
    _cards->setSpacing(12);
    _cards->addStretch(1);
    _list->setWidget(cards);
    connect(_pages, &JobPages::modelReset, this, &HistoryScreen::_clearCards);
    connect(_pages, &JobPages::rowsInserted, this, [this] {
        if (_cards->count() - 1 < kCardsAtOnce || _isNearTheEnd())
            _addCards();
    });
    connect(_pages, &JobPages::fetchFailed, this, [this](const QString& message) {
        Snackbar::showMessage(this, QStringLiteral("Error loading jobs: %1").arg(message), Snackbar::Kind::Error);
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (_isNearTheEnd())
            _addCards();
    });
    _content->addWidget(loading);
    _content->addWidget(empty);
    _content->addWidget(_list);
    column->addWidget(_content, 1);

    _showJobs();
    // Once the screen is made: jobs first, then the options; neither waits for the other.
    QTimer::singleShot(0, this, [this] {
        startDetached(_loadJobs(), QStringLiteral("Loading the history"));
        startDetached(_loadFilterOptions(), QStringLiteral("Loading the history's filter options"));
    });
}

QCoro::Task<QList<MiningJob>> HistoryScreen::_query(JobQuery filters, qsizetype offset, qsizetype limit)
{
    co_return co_await _miningService.getFilteredJobs(filters, offset, limit);
}

const QList<MiningJob>& HistoryScreen::jobs() const
{
    return _pages->jobs();
}

QWidget* HistoryScreen::_buildAppBar()
{
    auto* bar = new AppBar(QStringLiteral("Mining Jobs"), true, this);
    bar->setObjectName("historyAppBar");
    connect(bar, &AppBar::backRequested, this, [this] {
        if (Navigation* navigation = Navigation::of(this))
            navigation->popToRoot();
    });
    QAction* exportCsv = bar->addAction(Icons::download(Qt::white), QStringLiteral("Export CSV"), "exportAction");
    connect(exportCsv, &QAction::triggered, this,
            [this] { startDetached(_exportCsv(), QStringLiteral("Exporting the history")); });
    QAction* reload = bar->addAction(Icons::refresh(Qt::white), QStringLiteral("Refresh"), "refreshAction",
                                     QKeySequence::Refresh);
    connect(reload, &QAction::triggered, this, [this] { startDetached(_loadJobs(), QStringLiteral("Refreshing the history")); });
    return bar;
}

QCoro::Task<void> HistoryScreen::refresh()
{
    co_await _loadJobs();
}

QCoro::Task<void> HistoryScreen::_loadJobs()
{
    QPointer<HistoryScreen> self(this);
    _isLoading = true;
    _showJobs();
    try {
        auto reading = _pages->reset(_appliedFilters);
        // A load that a newer one overtook tells nothing any more.
        if (!co_await std::move(reading) || !self)
            co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        Snackbar::showMessage(this, QStringLiteral("Error loading jobs: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
    _isLoading = false;
    _showJobs();
}

QCoro::Task<void> HistoryScreen::_loadFilterOptions()
{
    QPointer<HistoryScreen> self(this);
    MiningService& mining = _miningService;
    try {
        const JobFilterOptions options = co_await mining.getFilterOptions();
        if (self)
            _filterPanel->setFilterOptions(options);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error loading filter options: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
    }
}

void HistoryScreen::_applyFilters(const JobQuery& filters)
{
    _appliedFilters = filters;
    startDetached(_loadJobs(), QStringLiteral("Loading the history"));
}

void HistoryScreen::_showJobs()
{
    if (_isLoading) {
        _content->setCurrentIndex(Loading);
        return;
    }
    _content->setCurrentIndex(_pages->rowCount() == 0 ? Empty : List);
    _list->verticalScrollBar()->setValue(0);
}

void HistoryScreen::_clearCards()
{
    while (_cards->count() > 1) {
        QLayoutItem* item = _cards->takeAt(0);
        delete item->widget();
        delete item;
    }
}

bool HistoryScreen::_isNearTheEnd() const
{
    const QScrollBar* bar = _list->verticalScrollBar();
    return bar->value() >= bar->maximum() - 200;
}

// The next few cards of the jobs read; once every job read has its card, the next page
// is read.
void HistoryScreen::_addCards()
{
    const int shown = _cards->count() - 1; // the stretch at the end is no card
    const int until = std::min(shown + kCardsAtOnce, _pages->rowCount());
    for (int row = shown; row < until; ++row)
        _cards->insertWidget(row, new MiningJobDetails(_pages->job(row), _miningService, _list->widget()));
    if (until == _pages->rowCount() && _pages->canFetchMore())
        _pages->fetchMore();
}

QCoro::Task<void> HistoryScreen::_exportCsv()
{
    QPointer<HistoryScreen> self(this);
    const JobQuery filters = _appliedFilters;
    const QString name = QStringLiteral("quorix_jobs_%1.csv").arg(QDateTime::currentMSecsSinceEpoch());
    try {
        // Page by page, so only the text is ever held whole, never every job.
        QByteArray csv = JobCsv::header();
        qsizetype exported = 0;
        for (bool more = true; more;) {
            if (!self)
                co_return;
            auto reading = _query(filters, exported, kExportPage);
            const QList<MiningJob> page = co_await std::move(reading);
            csv += JobCsv::rows(page, _miningService.runningJobIds());
            exported += page.size();
            more = page.size() == kExportPage;
        }
        auto saving = FileSaver::instance().save(std::move(csv), name, QStringLiteral("text/csv"));
        const std::optional<QString> path = co_await std::move(saving);
        if (self && path)
            Snackbar::showMessage(this, QStringLiteral("Exported %1 jobs to %2").arg(exported).arg(*path),
                                  Snackbar::Kind::Success);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Export failed: %1").arg(userText(e)), Snackbar::Kind::Error);
    }
}
