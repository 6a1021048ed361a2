// Cost of one addJob as the store grows, split into what the UI thread spends (until
// the write is handed to the job database's thread) and the time until it is committed.
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

MiningJob sampleJob(int i)
{
    return MiningJob{.id = QString::number(1'700'000'000'000LL + i), .content = QString(64, u'c'),
                     .leader = QString(40, u'a'), .owner = QString(40, u'b'), .height = 812345,
                     .rewardType = "1", .difficulty = 6, .startNonce = 0, .endNonce = 2147483647,
                     .startTime = LocalDateTime::now(), .lastTriedNonce = 123456,
                     .workerLastNonces = {{0, 10499}, {1, 20999}}, .speedMultiplier = 1.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(int stored, int repetitions)
{
    QTemporaryDir dir;
    PreferencesStore store(dir.filePath("prefs.json"));
    PreferencesStore::setInstance(&store);
    QList<MiningJob> jobs;
    for (int i = 0; i < stored; ++i)
        jobs.append(sampleJob(i));
    MiningJobService service(dir.filePath("jobs.sqlite"));
    QCoro::waitFor(service.database().replaceAll(jobs));
    QCoro::waitFor(service.getJob(jobs.first().id)); // opened outside the timing
    MiningJob changed = sampleJob(stored / 2);
    std::vector<double> uiMs;
    std::vector<double> storedMs;
    for (int i = 0; i < repetitions; ++i) {
        changed.lastTriedNonce += 1; // replaces a stored job, so the list keeps its size
        QElapsedTimer clock;
        clock.start();
        // Tasks start at once and run until they wait for the writer: this much is
        // the UI thread's.
        auto task = service.addJob(changed);
        uiMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        QCoro::waitFor(std::move(task));
        storedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("stored_jobs=%d ui_thread_ms_median=%.3f ui_thread_ms_max=%.3f until_committed_ms_median=%.2f\n",
                stored, median(uiMs), *std::max_element(uiMs.begin(), uiMs.end()), median(storedMs));
    std::fflush(stdout);
    PreferencesStore::setInstance(nullptr);
}

// The earlier way, side by side: the whole list encoded again and written into an INI
// settings file with QSettings, all of it on the UI thread.
void measureIniWrite(int stored, int repetitions)
{
    QTemporaryDir dir;
    QSettings ini(dir.filePath("prefs.ini"), QSettings::IniFormat);
    ini.setAtomicSyncRequired(true);
    QList<MiningJob> jobs;
    for (int i = 0; i < stored; ++i)
        jobs.append(sampleJob(i));
    std::vector<double> uiMs;
    for (int i = 0; i < repetitions; ++i) {
        jobs[stored / 2].lastTriedNonce += 1;
        QElapsedTimer clock;
        clock.start();
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const MiningJob& job : jobs)
            array.push_back(job.toJson());
        ini.setValue("mining_jobs", QString::fromStdString(array.dump()));
        ini.sync();
        uiMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("stored_jobs=%d ini_whole_list_ui_thread_ms_median=%.2f\n", stored, median(uiMs));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false")); // one line per add
    for (const int stored : {100, 1000, 10000, 100000}) {
        if (stored <= 10000)
            measureIniWrite(stored, stored == 10000 ? 11 : 31);
        measure(stored, 31);
    }
    return 0;
}
