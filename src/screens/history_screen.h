#pragma once

#include "models/job_filter.h"
#include "models/mining_job.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class JobFilterPanel;
class JobPages;
class MiningService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The stored jobs, filtered and sorted as the panel says, one job details card each:
// from there a job is continued or its ticket sent again. Jobs are read a page at a
// time as the user scrolls towards the end, so a long history opens as fast as a short
// one. Refresh (F5) loads again; "Export CSV" saves every job of the query, read page by
// page. Only the latest load's result is ever shown, so a slow load that a newer one
// overtook cannot bring old filters back.
//
// Named parts: historyAppBar (backAction, refreshAction, exportAction), filterPanel,
// historyContent (loadingView, emptyView "No jobs found", jobListView with a
// jobDetails card per job).
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    // Cards made at once: a screenful and more. The rest of a page read waits until the
    // user scrolls towards them.
    static constexpr int kCardsAtOnce = 10;
    // Jobs read at once for the export: few enough to hold, many enough to be quick.
    static constexpr int kExportPage = 1000;

    explicit HistoryScreen(MiningService& miningService, QWidget* parent = nullptr);

    // The jobs read so far, in the order shown.
    const QList<MiningJob>& jobs() const;
    bool isLoading() const { return _isLoading; }
    const JobQuery& appliedFilters() const { return _appliedFilters; }
    QCoro::Task<void> refresh();

protected:
    // One page of the store's answer to a query (tests slow it down to overtake one load
    // by another).
    virtual QCoro::Task<QList<MiningJob>> _query(JobQuery filters, qsizetype offset, qsizetype limit);

private:
    QWidget* _buildAppBar();
    QCoro::Task<void> _loadJobs();
    QCoro::Task<void> _loadFilterOptions();
    void _applyFilters(const JobQuery& filters);
    void _showJobs();
    void _clearCards();
    bool _isNearTheEnd() const;
    void _addCards();
    QCoro::Task<void> _exportCsv();

    MiningService& _miningService;
    JobPages* _pages = nullptr;
    bool _isLoading = true;
    JobQuery _appliedFilters;

    JobFilterPanel* _filterPanel = nullptr;
    QStackedWidget* _content = nullptr;
    QScrollArea* _list = nullptr;
    QVBoxLayout* _cards = nullptr;
};
