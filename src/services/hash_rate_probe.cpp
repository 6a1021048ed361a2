#include "services/hash_rate_probe.h"

#include "utils/off_thread.h"
#include "utils/ticket_hasher.h"

#include <QDateTime>

#include <chrono>

namespace HashRateProbe {

QCoro::Task<double> attemptsPerSecondPerCore()
{
    auto measuring = runOffThread<double>([] {
        using Clock = std::chrono::steady_clock;
        const TicketHasher hasher(QString(64, u'a'), QString(40, u'b'), 1000, QString(40, u'c'), 1);
        const qint64 timestamp = QDateTime::currentSecsSinceEpoch();
        const Clock::time_point start = Clock::now();
        const Clock::time_point until = start + std::chrono::milliseconds(kProbeMs);
        qint64 nonce = 0;
        volatile unsigned sink = 0; // keeps the digests from being optimised away
        while (Clock::now() < until) {
            for (int i = 0; i < 512; ++i, nonce += 2)
                sink = sink + hasher.digest2(timestamp, nonce, nonce + 1)[1][31];
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return double(nonce) / seconds;
    });
    co_return co_await std::move(measuring);
}

} // namespace HashRateProbe
