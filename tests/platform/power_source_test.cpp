// The power source against UPower's stand-in (python-dbusmock's upower template) on a
// private system bus of each test's own.
#include "platform/upower_source.h"
#include "support/private_system_bus.h"
#include "support/signal_wait.h"
#include "support/upower_stand_in.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Long enough for a read or a signal to arrive here many times over.
constexpr int kNothingMoreMs = 500;

} // namespace

TEST(PowerSource, FollowsUPowerFromMainsToBatteryAndBackTellingEachChange)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
    UPowerStandIn upower(bus, false);
    ASSERT_TRUE(upower.running()) << upower.diagnostics().toStdString();
    UPowerSource source(bus.connect("miner"));
    QSignalSpy changes(&source, &PowerSource::changed);

    EXPECT_EQ(source.onBattery(), std::nullopt) << "answered before UPower did";
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == false; })) << upower.diagnostics().toStdString();
    EXPECT_EQ(changes.size(), 1);

    ASSERT_TRUE(upower.setOnBattery(true));
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == true; }));
    EXPECT_EQ(changes.size(), 2);
    ASSERT_TRUE(upower.setOnBattery(false));
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == false; }));
    EXPECT_EQ(changes.size(), 3);

    // Told again what it knows, it says nothing; the next real change proves it was heard.
    ASSERT_TRUE(upower.setOnBattery(false));
    ASSERT_TRUE(upower.setOnBattery(true));
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == true; }));
    EXPECT_EQ(changes.size(), 4);
}

TEST(PowerSource, IsUnknownWithoutUPowerAndPicksUpOneThatStartsLater)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
    UPowerSource source(bus.connect("miner"));
    QSignalSpy changes(&source, &PowerSource::changed);
    // A machine without a system bus at all (a container, say).
    QTemporaryDir empty;
    const QDBusConnection noBus = QDBusConnection::connectToBus("unix:path=" + empty.filePath("no_bus_socket"), "no bus");
    ASSERT_FALSE(noBus.isConnected());
    UPowerSource busless(noBus);
    QSignalSpy buslessChanges(&busless, &PowerSource::changed);

    EXPECT_FALSE(waitUntil([&] {
        return source.onBattery().has_value() || !changes.isEmpty() || busless.onBattery().has_value()
               || !buslessChanges.isEmpty();
    }, kNothingMoreMs)) << "an absent UPower answered";

    UPowerStandIn upower(bus, true);
    ASSERT_TRUE(upower.running()) << upower.diagnostics().toStdString();
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == true; })) << upower.diagnostics().toStdString();
    EXPECT_EQ(changes.size(), 1);
}

TEST(PowerSource, IsUnknownWhileUPowerIsGoneAndFollowsTheOneThatComesBack)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
    std::optional<UPowerStandIn> upower(std::in_place, bus, false);
    ASSERT_TRUE(upower->running()) << upower->diagnostics().toStdString();
    UPowerSource source(bus.connect("miner"));
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == false; })) << upower->diagnostics().toStdString();
    QSignalSpy changes(&source, &PowerSource::changed);

    ASSERT_TRUE(upower->stop()) << upower->diagnostics().toStdString();
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == std::nullopt; })) << "still believes a UPower that left";
    EXPECT_EQ(changes.size(), 1);

    upower.emplace(bus, true);
    ASSERT_TRUE(upower->running()) << upower->diagnostics().toStdString();
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == true; })) << upower->diagnostics().toStdString();
    EXPECT_EQ(changes.size(), 2);
    ASSERT_TRUE(upower->setOnBattery(false)) << "the new UPower's changes are followed";
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == false; }));
}

TEST(PowerSource, BelievesOnlyUPowerItself)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running()) << bus.diagnostics().toStdString();
    UPowerStandIn upower(bus, false);
    ASSERT_TRUE(upower.running()) << upower.diagnostics().toStdString();
    UPowerSource source(bus.connect("miner"));
    ASSERT_TRUE(waitUntil([&] { return source.onBattery() == false; })) << upower.diagnostics().toStdString();

    // Any peer of the system bus may send a signal that looks like UPower's.
    QDBusMessage impostor = QDBusMessage::createSignal("/org/freedesktop/UPower", "org.freedesktop.DBus.Properties",
                                                       "PropertiesChanged");
    impostor << QString("org.freedesktop.UPower") << QVariantMap{{"OnBattery", true}} << QStringList{};
    ASSERT_TRUE(bus.connect("impostor").send(impostor));
    EXPECT_FALSE(waitUntil([&] { return source.onBattery() != false; }, kNothingMoreMs))
        << "took another peer's word for UPower's";
}
