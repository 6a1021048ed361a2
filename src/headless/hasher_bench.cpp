#include "headless/hasher_bench.h"

#include "utils/hasher_choice.h"

#include <QThread>

#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 2;

// Attempts a second of `threads` threads hashing at once, together.
double onThreads(const HashKernel& kernel, int threads, double seconds)
{
    const int roundMs = std::max(1, int(seconds * 1000 / kRounds));
    std::vector<double> rates(size_t(threads), 0.0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] { rates[size_t(t)] = HasherChoice::measure(kernel, kRounds, roundMs); });
    double total = 0;
    for (int t = 0; t < threads; ++t) {
        running[size_t(t)].join();
        total += rates[size_t(t)];
    }
    return total;
}

QString megahashes(double perSecond)
{
    return QStringLiteral("%1 MH/s").arg(perSecond / 1e6, 0, 'f', 1);
}

} // namespace

std::optional<HasherBench::Request> HasherBench::requested(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--bench"));
    if (at < 0)
        return std::nullopt;
    Request request;
    if (at + 1 < arguments.size() && !arguments[at + 1].startsWith(QLatin1String("--"))) {
        bool number = false;
        request.seconds = arguments[at + 1].toDouble(&number);
        if (!number || request.seconds <= 0 || request.seconds > 600)
            request.fault = QStringLiteral("--bench takes the seconds to time each hasher for, above 0 and up to 600");
    }
    return request;
}

QString HasherBench::run(double seconds)
{
    const HasherChoice& choice = HasherChoice::current();
    const int cores = QThread::idealThreadCount();
    QStringList lines{QStringLiteral("%1 %2 %3")
                          .arg(QStringLiteral("hasher"), -12)
                          .arg(QStringLiteral("per core"), 14)
                          .arg(QStringLiteral("all %1 cores").arg(cores), 16)};
    for (const HasherChoice::Trial& trial : choice.trials()) {
        const double one = onThreads(*trial.kernel, 1, seconds / 2);
        const double all = onThreads(*trial.kernel, cores, seconds / 2);
        lines.append(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(trial.kernel->name), -12)
                         .arg(megahashes(one), 14).arg(megahashes(all), 16));
    }
    const double perCore = onThreads(choice.kernel(), 1, seconds / 2);
    lines.append(QStringLiteral("chosen: %1 (%2), %3 per core, %4 on all %5 cores")
                     .arg(QString::fromLatin1(choice.kernel().name), QString::fromLatin1(choice.kernel().label),
                          megahashes(perCore), megahashes(onThreads(choice.kernel(), cores, seconds / 2)))
                     .arg(cores));
    if (choice.refusal())
        lines.append(*choice.refusal());
    return lines.join(u'\n') + u'\n';
}
