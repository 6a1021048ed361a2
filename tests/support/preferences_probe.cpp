// A writer to be killed: it changes the preferences as fast as it can and prints
// "acked N" once change N is written, so whoever kills it knows what must be there.
// It carries on from the counter it finds.
#include "platform/preferences_store.h"
#include "utils/start_detached.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

QCoro::Task<void> writeForEver(PreferencesStore& store)
{
    for (qint64 n = store.getInt("counter").value_or(0) + 1;; ++n) {
        const QByteArray number = QByteArray::number(n);
        store.setInt("counter", n);
        // Large enough that a kill often lands in the middle of a write.
        store.setString("payload", QString(number + ':' + QByteArray(256 * 1024, 'p')));
        store.setJson("list", '[' + number + ",{\"n\":" + number + "}]");
        co_await store.flushed();
        std::printf("acked %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: preferences_probe <document>\n");
        return 2;
    }
    PreferencesStore store(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [&store] { startDetached(writeForEver(store), QStringLiteral("Writing")); });
    return app.exec();
}
