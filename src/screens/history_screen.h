#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class JobFilterPanel;
class MiningService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// Every stored job, filtered and sorted as the panel says, one job details card each:
// from there a job is continued or its ticket sent again. Refresh (F5) loads again;
// "Export CSV" saves the list as shown. Only the latest load's result is ever shown,
// so a slow load that a newer one overtook cannot bring old filters back.
//
// Named parts: historyAppBar (backAction, refreshAction, exportAction), filterPanel,
// historyContent (loadingView, emptyView "No jobs found", jobListView with a
// jobDetails card per job).
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardsPerPage = 50;

    explicit HistoryScreen(MiningService& miningService, QWidget* parent = nullptr);

    const QList<MiningJob>& jobs() const { return _jobs; }
    bool isLoading() const { return _isLoading; }
    const JobQuery& appliedFilters() const { return _appliedFilters; }
    QCoro::Task<void> refresh();

protected:
    // The store's answer to a query (tests slow it down to overtake one load by another).
    virtual QCoro::Task<QList<MiningJob>> _query(JobQuery filters);

private:
    QWidget* _buildAppBar();
    QCoro::Task<void> _loadJobs();
    QCoro::Task<void> _loadFilterOptions();
    void _applyFilters(const JobQuery& filters);
    void _showJobs();
    void _addCards(int count);
    QCoro::Task<void> _exportCsv();

    MiningService& _miningService;
    QList<MiningJob> _jobs;
    bool _isLoading = true;
    JobQuery _appliedFilters;
    quint64 _latestLoad = 0;

    JobFilterPanel* _filterPanel = nullptr;
    QStackedWidget* _content = nullptr;
    QScrollArea* _list = nullptr;
    QVBoxLayout* _cards = nullptr;
    int _cardsShown = 0;
};
