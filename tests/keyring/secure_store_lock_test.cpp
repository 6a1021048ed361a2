// The system keyring as a user's desktop has it: locked, unlocked at a prompt or not, or
// a daemon that stops answering. What it cannot answer is never read as "no entry".
#include "platform/secure_store.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/keyring_control.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const std::string kNoAnswer = SecureStore::unreachableMessage().toStdString();

class KeyringLocks : public ::testing::Test {
protected:
    void SetUp() override { awaitTask(store.write(kHeld, kValue)); }

    const QString kHeld = QStringLiteral("held");
    const QString kValue = QStringLiteral("the stored secret");
    // Longer than a prompt takes to show on a loaded machine.
    SecureStore store{SecureStore::instance().service(), 15s};
};

} // namespace

TEST_F(KeyringLocks, ALockedCollectionIsNoAnswerNeverNoEntry)
{
    ASSERT_TRUE(KeyringControl::lock());
    for (const QString& key : {kHeld, QStringLiteral("never stored")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(failureOf(store.read(key)), kNoAnswer);
    }
    EXPECT_EQ(failureOf(store.remove(kHeld)), kNoAnswer) << "a removal that did not happen";

    ASSERT_TRUE(KeyringControl::unlock());
    EXPECT_EQ(awaitTask(store.read(kHeld)), kValue);
    EXPECT_EQ(awaitTask(store.read("never stored")), std::nullopt) << "an unlocked keyring's answer holds";
    awaitTask(store.remove(kHeld));
    EXPECT_EQ(awaitTask(store.read(kHeld)), std::nullopt);
}

// The desktop asks to unlock the keyring: the user dismisses the first prompt and unlocks
// at the second.
TEST_F(KeyringLocks, APromptDismissedIsNoAnswerAndOneAnsweredReadsTheEntry)
{
    ASSERT_TRUE(KeyringControl::promptOnDisplay());
    ASSERT_TRUE(KeyringControl::lock());
    auto dismissed = store.read(kHeld);
    ASSERT_TRUE(KeyringControl::dismissPrompt());
    EXPECT_EQ(failureOf(std::move(dismissed)), kNoAnswer);
    EXPECT_EQ(KeyringControl::isLocked(), true);

    auto answered = store.read(kHeld);
    ASSERT_TRUE(KeyringControl::answerPrompt());
    EXPECT_EQ(awaitTask(std::move(answered)), kValue);
}

TEST_F(KeyringLocks, ADaemonThatStopsAnsweringIsNoAnswerUntilItGoesOn)
{
    SecureStore quick(store.service(), 300ms);
    ASSERT_TRUE(KeyringControl::stop());
    const std::string failure = failureOf(quick.read(kHeld));
    const std::string absent = failureOf(quick.read("never stored"));
    ASSERT_TRUE(KeyringControl::resume());
    EXPECT_EQ(failure, kNoAnswer);
    EXPECT_EQ(absent, kNoAnswer);
    EXPECT_EQ(awaitTask(quick.read(kHeld)), kValue);
}
