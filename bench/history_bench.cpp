// The history over 100,000 stored jobs, through the real screen offscreen: time until
// the first page of cards is shown, until a filter or sort change is shown, until the
// filter options come, until the next page comes on scrolling, and for the whole CSV
// export; and the UI thread's share of one running job's progress write. Medians.
#include "platform/file_saver.h"
#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "sample_jobs.h"
#include "screens/history_screen.h"
#include "services/mining_job_service.h"
#include "services/mining_service.h"
#include "ui/job_pages.h"
#include "widgets/mining_job_details.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kJobs = 100'000;
constexpr int kRepetitions = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `done`, and the milliseconds since `clock` started then.
double until(const QElapsedTimer& clock, const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

class DiscardingSaver : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName, QString) override
    {
        savedBytes = bytes.size();
        co_return fileName;
    }
    qsizetype savedBytes = -1;
};

// Picks a choice of one of the panel's lists, as a user's click does, and times until
// the new first page is on the screen.
double change(HistoryScreen& screen, const char* comboName, int index)
{
    auto* combo = screen.findChild<QComboBox*>(comboName);
    QElapsedTimer clock;
    clock.start();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    until(clock, [&] { return !screen.isLoading(); });
    screen.grab(); // laid out and painted
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* what, const std::vector<double>& ms)
{
    std::printf("%-34s median_ms=%8.2f max_ms=%8.2f (%zu runs)\n", what, median(ms), *std::max_element(ms.begin(), ms.end()),
                ms.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false"));
    QTemporaryDir dir;
    PreferencesStore store(dir.filePath("prefs.json"));
    PreferencesStore::setInstance(&store);
    DiscardingSaver saver;
    FileSaver::setInstance(&saver);
    {
        JobDatabase database(MiningJobService::defaultDatabasePath());
        QCoro::waitFor(database.replaceAll(historyJobs(kJobs)));
    }
    MiningService mining;
    QCoro::waitFor(mining.getJob(QStringLiteral("none"))); // the store opened outside the timing

    std::vector<double> firstPage, options, sort, status, owner, nextPage, exportCsv;
    for (int run = 0; run < kRepetitions; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto screen = std::make_unique<HistoryScreen>(mining);
        screen->resize(900, 700);
        screen->show();
        firstPage.push_back(until(clock, [&] { return !screen->isLoading(); }));
        screen->grab();
        firstPage.back() = double(clock.nsecsElapsed()) / 1e6;

        options.push_back(until(clock, [&] { return screen->findChild<QComboBox*>("ownerCombo")->count() > 1; }));

        sort.push_back(change(*screen, "sortCombo", 2));   // difficulty, highest first
        status.push_back(change(*screen, "statusCombo", 2)); // completed jobs
        owner.push_back(change(*screen, "ownerCombo", 1));  // one of five owners

        // Scrolled to the end until the next page has been read and its first cards made.
        QScrollBar* bar = screen->findChild<QScrollArea*>("jobListView")->verticalScrollBar();
        const auto cards = [&] { return screen->findChildren<MiningJobDetails*>().size(); };
        while (cards() < JobPages::kPageSize) {
            until(clock, [&] { return bar->maximum() > bar->value(); });
            bar->setValue(bar->maximum());
        }
        until(clock, [&] { return bar->maximum() > bar->value(); });
        QElapsedTimer pageClock;
        pageClock.start();
        bar->setValue(bar->maximum());
        nextPage.push_back(until(pageClock, [&] { return cards() > JobPages::kPageSize; }));

        QElapsedTimer exportClock;
        exportClock.start();
        saver.savedBytes = -1;
        screen->findChild<QAction*>("exportAction")->trigger();
        exportCsv.push_back(until(exportClock, [&] { return saver.savedBytes >= 0; }));
    }
    std::printf("stored_jobs=%d\n", kJobs);
    report("first page shown", firstPage);
    report("filter options (from opening)", options);
    report("sort: difficulty, highest first", sort);
    report("filter: completed jobs", status);
    report("filter: one owner (of the above)", owner);
    report("next page's cards on scrolling", nextPage);
    report("export CSV (the filtered jobs)", exportCsv);

    // The store's part of the same: the first page of each query, without the screen.
    const QString someOwner = historyJob(1).owner;
    const std::pair<const char*, JobQuery> queries[] = {
        {"query: newest first", JobQuery{}},
        {"query: difficulty, highest first", JobQuery{.sortBy = JobSortOption::difficultyDesc}},
        {"query: completed jobs", JobQuery{.statusFilter = JobStatusFilter::completed}},
        {"query: completed, one owner", JobQuery{.statusFilter = JobStatusFilter::completed, .owner = someOwner}},
        // One job matches, or none: every row is looked at.
        {"query: content of one job", JobQuery{.content = QStringLiteral("0000003039")}},
        {"query: an owner of no job", JobQuery{.owner = QString(40, u'z')}},
    };
    for (const auto& [what, query] : queries) {
        std::vector<double> ms;
        for (int run = 0; run < kRepetitions; ++run) {
            QElapsedTimer clock;
            clock.start();
            QCoro::waitFor(mining.getFilteredJobs(query, 0, JobPages::kPageSize));
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        report(what, ms);
    }

    // One running job's progress, stored: the UI thread's part ends where the write
    // is handed to the store's thread.
    MiningJob running = historyJob(kJobs - 1);
    std::vector<double> progress;
    for (int i = 0; i < 31; ++i) {
        running.lastTriedNonce += 1000;
        QElapsedTimer clock;
        clock.start();
        auto write = mining.jobStore().updateJob(running);
        progress.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoro::waitFor(std::move(write));
    }
    report("progress write, UI thread", progress);
    PreferencesStore::setInstance(nullptr);
    return 0;
}
