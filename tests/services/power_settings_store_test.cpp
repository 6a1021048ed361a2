#include "platform/preferences_store.h"
#include "services/power_settings_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

TEST(PowerSettingsStore, KeepsEveryChoiceAndReadsItBack)
{
    QTemporaryDir dir;
    PreferencesStore prefs(dir.filePath("prefs.json"));
    EXPECT_EQ(PowerSettingsStore::load(prefs), PowerSettings{}) << "a new profile mines gently";
    const PowerSettings chosen{.power = MiningPower::WhenIdle, .idleAfterSeconds = 300, .pauseOnBattery = false,
                               .hours = std::get<MiningHours>(MiningHours::parse("22:00-07:00"))};
    PowerSettingsStore::save(prefs, chosen);
    EXPECT_EQ(PowerSettingsStore::load(prefs), chosen);
    EXPECT_EQ(prefs.getString("mining_power"), "when_idle");
    EXPECT_EQ(prefs.getString("mining_hours"), "22:00-07:00");
}

TEST(PowerSettingsStore, AValueThatCannotBeUsedGetsItsDefault)
{
    QTemporaryDir dir;
    PreferencesStore prefs(dir.filePath("prefs.json"));
    prefs.setString("mining_power", "turbo");
    prefs.setInt("idle_after_seconds", -5);
    prefs.setString("pause_on_battery", "yes");
    prefs.setString("mining_hours", "late");
    const PowerSettings read = PowerSettingsStore::load(prefs);
    EXPECT_EQ(read.power, MiningPower::Gentle);
    EXPECT_EQ(read.idleAfterSeconds, PowerSettingsStore::kMinIdleAfterSeconds);
    EXPECT_TRUE(read.pauseOnBattery);
    EXPECT_TRUE(read.hours.isAlways());
}
