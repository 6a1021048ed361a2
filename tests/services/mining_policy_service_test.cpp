#include "services/mining_policy_service.h"
#include "support/signal_wait.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <variant>

namespace {

// The moment as the test sets it: the idle time, the power source and the clock.
struct Moment {
    std::optional<qint64> idleMs = 0;
    std::optional<bool> onBattery = false;
    qint64 clockMs = QDateTime(QDate(2027, 1, 4), QTime(12, 0)).toMSecsSinceEpoch();

    MiningPolicyService::Machine machine()
    {
        return {.idleMs = [this]() -> QCoro::Task<std::optional<qint64>> { co_return idleMs; },
                .onBattery = [this] { return onBattery; }};
    }
    Clock clock()
    {
        return [this] { return clockMs; };
    }
};

} // namespace

// Full speed comes once the user has left the computer alone long enough, and goes
// within the look's interval of the next input.
TEST(MiningPolicyService, FollowsTheUsersIdleTimeUnderWhenIdle)
{
    Moment now;
    MiningPolicyService policy(now.machine(), now.clock());
    policy.setSettings({.power = MiningPower::WhenIdle, .idleAfterSeconds = 2, .hours = {}});
    ASSERT_TRUE(waitUntil([&] { return !policy.decision().line.isEmpty(); }));
    EXPECT_FALSE(policy.decision().fullSpeed);

    now.idleMs = 2000;
    ASSERT_TRUE(waitUntil([&] { return policy.decision().fullSpeed; }, 2 * MiningPolicyService::kIdleLookMs + 200));
    now.idleMs = 40;
    EXPECT_TRUE(waitUntil([&] { return !policy.decision().fullSpeed; }, 2 * MiningPolicyService::kIdleLookMs + 200));
    EXPECT_EQ(policy.decision().line, "Gentle while you use the computer: full speed after 2 s idle");
}

TEST(MiningPolicyService, TellsEachChangeOnceAndFollowsThePowerSourceAndTheClock)
{
    Moment now;
    MiningPolicyService policy(now.machine(), now.clock());
    QSignalSpy told(&policy, &MiningPolicyService::decisionChanged);
    policy.setSettings({.power = MiningPower::Full, .hours = std::get<MiningHours>(MiningHours::parse("22:00-07:00"))});
    ASSERT_TRUE(waitUntil([&] { return told.size() == 1; }));
    EXPECT_EQ(policy.decision().pause, PolicyDecision::Pause::OutsideHours);

    now.clockMs = QDateTime(QDate(2027, 1, 4), QTime(22, 0)).toMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return told.size() == 2; }, 2 * MiningPolicyService::kClockLookMs + 200));
    EXPECT_TRUE(policy.decision().fullSpeed);

    now.onBattery = true;
    policy.powerChanged(); // told at once, without waiting for a look
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(policy.decision().pause, PolicyDecision::Pause::OnBattery);
    EXPECT_TRUE(policy.powerKnown());
    EXPECT_FALSE(waitUntil([&] { return told.size() > 3; }, 1500)) << "the same decision was told again";
}

TEST(MiningPolicyService, ADesktopThatDoesNotTellItsIdleTimeStaysGentleAndSaysSo)
{
    Moment now;
    now.idleMs.reset();
    now.onBattery.reset();
    MiningPolicyService policy(now.machine(), now.clock());
    policy.setSettings({.power = MiningPower::WhenIdle, .hours = {}});
    ASSERT_TRUE(waitUntil([&] { return !policy.decision().line.isEmpty(); }));
    EXPECT_FALSE(policy.decision().fullSpeed);
    EXPECT_EQ(policy.decision().line, "This desktop does not tell when it is idle: mining stays gentle");
    EXPECT_FALSE(policy.powerKnown());
}
