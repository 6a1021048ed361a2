// The miner's own binary follows UPower on the system bus its environment names
// (DBUS_SYSTEM_BUS_ADDRESS), here a private one with UPower's stand-in.
#include "interrupted_profile.h"
#include "miner_process.h"
#include "support/private_system_bus.h"
#include "support/signal_wait.h"
#include "support/upower_stand_in.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// A job taken up at a start on battery is held; plugged in, it goes on; unplugged, held again.
TEST(MinerBinaryOnTheBus, HoldsItsJobsWhileUPowerSaysTheComputerRunsOnBattery)
{
    if (qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY"))
        GTEST_SKIP() << "the miner runs offscreen either way";
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
    UPowerStandIn upower(bus, true);
    ASSERT_TRUE(upower.running()) << upower.diagnostics().toStdString();
    QTemporaryDir config;
    const QString job = QStringLiteral("1765000000000");
    const InterruptedProfile profile(config.path(), {job}, 1);
    MinerStart onThatBus;
    onThatBus.environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    Miner miner(config.path(), onThatBus);
    const auto told = [&](const QString& line) { return miner.said().contains(line); };

    ASSERT_TRUE(waitUntil([&] {
        return told("Creating 1 workers for job " + job)
               && told("Mining policy: gentle · Paused: on battery, goes on when plugged in");
    }, 60'000)) << miner.said().toStdString();
    EXPECT_TRUE(told("The computer runs on battery"));
    EXPECT_FALSE(told("Job " + job + " resumed by the mining policy"));

    ASSERT_TRUE(upower.setOnBattery(false)) << upower.diagnostics().toStdString();
    EXPECT_TRUE(waitUntil([&] { return told("Job " + job + " resumed by the mining policy"); }, 10'000))
        << miner.said().toStdString();
    EXPECT_TRUE(told("The computer runs on mains power"));
    // Held at the start already, or as the answer came after the start: either said so once.
    const QString held = "Job " + job + " paused by the mining policy";
    const qsizetype heldBefore = miner.said().count(held);
    ASSERT_TRUE(upower.setOnBattery(true)) << upower.diagnostics().toStdString();
    EXPECT_TRUE(waitUntil([&] { return miner.said().count(held) > heldBefore; }, 10'000)) << miner.said().toStdString();
}
