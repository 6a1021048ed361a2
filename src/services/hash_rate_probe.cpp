#include "services/hash_rate_probe.h"

#include "utils/hasher_choice.h"
#include "utils/off_thread.h"

namespace HashRateProbe {

QCoro::Task<Hasher> chosenHasher()
{
    auto choosing = runOffThread<Hasher>([] {
        const HasherChoice& choice = HasherChoice::current();
        return Hasher{choice.attemptsPerSecond(), QString::fromLatin1(choice.kernel().name),
                      QString::fromLatin1(choice.kernel().label)};
    });
    co_return co_await std::move(choosing);
}

QCoro::Task<double> attemptsPerSecondPerCore()
{
    const Hasher hasher = co_await chosenHasher();
    co_return hasher.attemptsPerSecond;
}

} // namespace HashRateProbe
