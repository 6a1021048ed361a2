// A first start after an upgrade, to be killed: it opens the preferences and the job
// store as the app does and makes the first operation, which moves the earlier job list
// and any backup of one out of the preferences; it prints "started" once both are open
// and "moved N" with the jobs then stored.
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"
#include "utils/start_detached.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

QCoro::Task<void> move(MiningJobService& store)
{
    const QList<MiningJob> jobs = co_await store.getAllJobs();
    std::printf("moved %lld\n", static_cast<long long>(jobs.size()));
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: upgrade_probe <preferences document> <job database>\n");
        return 2;
    }
    PreferencesStore preferences(QString::fromLocal8Bit(argv[1]));
    PreferencesStore::setInstance(&preferences);
    MiningJobService store(QString::fromLocal8Bit(argv[2]));
    std::printf("started\n");
    std::fflush(stdout);
    QTimer::singleShot(0, [&store] { startDetached(move(store), QStringLiteral("Moving")); });
    return app.exec();
}
