// A job store writer to be killed: it moves one running job's progress on and adds a job
// at every step, as fast as it can, and prints "acked N" once step N is committed, so
// whoever kills it knows what must be there. It carries on from the progress it finds.
#include "platform/preferences_store.h"
#include "services/mining_job_service.h"
#include "utils/start_detached.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

MiningJob job(const QString& id, qint64 progress)
{
    return MiningJob{.id = id, .content = "0x" + QString(64, u'c'), .leader = QString(40, u'a'),
                     .owner = QString(40, u'b'), .height = 812345, .rewardType = "1", .difficulty = 6,
                     .startNonce = 0, .endNonce = 2147483647, .startTime = LocalDateTime::now(),
                     .lastTriedNonce = progress, .workerLastNonces = {{0, progress}, {1, progress + 10'000}}};
}

QCoro::Task<void> writeForEver(MiningJobService& store)
{
    const std::optional<MiningJob> running = co_await store.getJob(QStringLiteral("running"));
    qint64 n = running ? running->lastTriedNonce : 0;
    if (!running)
        co_await store.addJob(job(QStringLiteral("running"), 0));
    for (++n;; ++n) {
        co_await store.updateJob(job(QStringLiteral("running"), n));
        co_await store.addJob(job(QStringLiteral("job-%1").arg(n), n));
        std::printf("acked %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.info=false"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: job_store_probe <preferences document> <job database>\n");
        return 2;
    }
    PreferencesStore preferences(QString::fromLocal8Bit(argv[1]));
    PreferencesStore::setInstance(&preferences);
    MiningJobService store(QString::fromLocal8Bit(argv[2]));
    QTimer::singleShot(0, [&store] { startDetached(writeForEver(store), QStringLiteral("Writing")); });
    return app.exec();
}
