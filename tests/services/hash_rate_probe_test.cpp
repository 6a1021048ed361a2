#include "services/hash_rate_probe.h"
#include "support/await_task.h"
#include "utils/hasher_choice.h"

#include <gtest/gtest.h>

// The app shows what the miner chose and how fast it went in its trial, not a rate of
// its own: the figure a user reads is the one mining runs at.
TEST(HashRateProbe, TellsTheChosenHasherAndItsRateOnOneCore)
{
    const HashRateProbe::Hasher hasher = awaitTask(HashRateProbe::chosenHasher());
    const HasherChoice& choice = HasherChoice::current();
    EXPECT_EQ(hasher.name, QString::fromLatin1(choice.kernel().name));
    EXPECT_EQ(hasher.label, QString::fromLatin1(choice.kernel().label));
    EXPECT_EQ(hasher.attemptsPerSecond, choice.attemptsPerSecond());
    EXPECT_GT(hasher.attemptsPerSecond, 0);
    EXPECT_EQ(awaitTask(HashRateProbe::attemptsPerSecondPerCore()), choice.attemptsPerSecond());
}
