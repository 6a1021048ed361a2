#include "services/mining_policy.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

MiningHours hours(const char* text)
{
    return std::get<MiningHours>(MiningHours::parse(QString::fromLatin1(text)));
}

constexpr qint64 kMinute = 60'000;

} // namespace

TEST(MiningPolicy, DecidesThePowerAndThePauseFromTheSettingsAndTheMoment)
{
    using Pause = PolicyDecision::Pause;
    const PowerSettings gentle;
    const PowerSettings full{.power = MiningPower::Full, .hours = {}};
    const PowerSettings whenIdle{.power = MiningPower::WhenIdle, .hours = {}};
    const PowerSettings whenIdleAnywhere{.power = MiningPower::WhenIdle, .pauseOnBattery = false, .hours = {}};
    const PowerSettings nights{.power = MiningPower::Full, .hours = hours("22:00-07:00")};
    const PowerSettings days{.power = MiningPower::Gentle, .hours = hours("09:00-17:30")};
    const QTime noon(12, 0);
    struct Case {
        const char* what;
        PowerSettings settings;
        MachineState machine;
        bool pausedByUser;
        PolicyDecision expected;
    };
    const Case cases[] = {
        {"gentle mines as the user set it", gentle, {3 * kMinute, false, noon}, false, {}},
        {"gentle knows no idle time", gentle, {std::nullopt, std::nullopt, noon}, false, {}},
        {"full at any time", full, {0, false, noon}, false, {true, Pause::None, "Full speed"}},
        {"when idle, in use", whenIdle, {119'999, false, noon}, false,
         {false, Pause::None, "Gentle while you use the computer: full speed after 2 min idle"}},
        {"when idle, idle long enough", whenIdle, {2 * kMinute, false, noon}, false,
         {true, Pause::None, "Full speed while the computer is idle: gentle again at your next input"}},
        {"when idle, a desktop that does not tell", whenIdle, {std::nullopt, false, noon}, false,
         {false, Pause::None, "This desktop does not tell when it is idle: mining stays gentle"}},
        {"on battery pauses", full, {0, true, noon}, false,
         {false, Pause::OnBattery, "Paused: on battery, goes on when plugged in"}},
        {"on battery with the pause off", whenIdleAnywhere, {5 * kMinute, true, noon}, false,
         {true, Pause::None, "Full speed while the computer is idle: gentle again at your next input"}},
        {"no power source known", full, {0, std::nullopt, noon}, false, {true, Pause::None, "Full speed"}},
        {"inside hours across midnight, late", nights, {0, false, QTime(23, 30)}, false,
         {true, Pause::None, "Full speed"}},
        {"inside hours across midnight, early", nights, {0, false, QTime(6, 59, 59)}, false,
         {true, Pause::None, "Full speed"}},
        {"the window opens at its start", nights, {0, false, QTime(22, 0)}, false,
         {true, Pause::None, "Full speed"}},
        {"the window closes at its end", nights, {0, false, QTime(7, 0)}, false,
         {false, Pause::OutsideHours, "Paused outside mining hours: goes on at 22:00"}},
        {"outside hours in the day", nights, {0, false, noon}, false,
         {false, Pause::OutsideHours, "Paused outside mining hours: goes on at 22:00"}},
        {"outside daytime hours", days, {0, false, QTime(17, 30)}, false,
         {false, Pause::OutsideHours, "Paused outside mining hours: goes on at 09:00"}},
        {"inside daytime hours", days, {0, false, QTime(9, 0)}, false, {}},
        {"battery before hours", nights, {0, true, noon}, false,
         {false, Pause::OnBattery, "Paused: on battery, goes on when plugged in"}},
        {"the user's pause before every policy", nights, {0, true, noon}, true, {false, Pause::ByUser, {}}},
        {"the user's pause at full speed", full, {0, false, noon}, true, {false, Pause::ByUser, {}}},
    };
    for (const Case& c : cases) {
        const PolicyDecision decided = decideMiningPolicy(c.settings, c.machine, c.pausedByUser);
        EXPECT_EQ(decided.fullSpeed, c.expected.fullSpeed) << c.what;
        EXPECT_EQ(decided.pause, c.expected.pause) << c.what;
        EXPECT_EQ(decided.line.toStdString(), c.expected.line.toStdString()) << c.what;
    }
}

TEST(MiningPolicy, OnlyAPauseForAReasonThatEndsByItselfIsThePolicys)
{
    using Pause = PolicyDecision::Pause;
    const auto byPolicy = [](Pause pause) { return PolicyDecision{false, pause, {}}.pausedByPolicy(); };
    EXPECT_FALSE(byPolicy(Pause::None));
    EXPECT_FALSE(byPolicy(Pause::ByUser));
    EXPECT_TRUE(byPolicy(Pause::OnBattery));
    EXPECT_TRUE(byPolicy(Pause::OutsideHours));
}

TEST(MiningPolicy, IdleSpansReadAsPeopleSayThem)
{
    const std::pair<int, const char*> cases[] = {{2, "2 s"}, {59, "59 s"}, {60, "1 min"}, {120, "2 min"}, {90, "1 min 30 s"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(idleSpanText(seconds).toStdString(), text) << seconds;
}
