#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

class PrivateSystemBus;

// UPower as python-dbusmock's "upower" template serves it, a real D-Bus peer on a private
// system bus: Debian's python3 runs `-m dbusmock --system --template upower` with
// DBUS_SYSTEM_BUS_ADDRESS set to that bus. The process is killed when this goes.
class UPowerStandIn {
public:
    static constexpr const char* kService = "org.freedesktop.UPower";

    // Starts it with OnBattery as given and waits (bounded) until it owns its name.
    UPowerStandIn(PrivateSystemBus& bus, bool onBattery);
    ~UPowerStandIn();
    UPowerStandIn(const UPowerStandIn&) = delete;
    UPowerStandIn& operator=(const UPowerStandIn&) = delete;

    bool running() const { return _owned && _process.state() == QProcess::Running; }
    // Sets OnBattery on the stand-in, which tells its PropertiesChanged as UPower does;
    // false if the call failed.
    bool setOnBattery(bool onBattery);
    // Ends the process and waits (bounded) until its name has left the bus.
    bool stop();
    // The process's state and output (the calls it was sent among it).
    QString diagnostics() const;

private:
    PrivateSystemBus& _bus;
    QProcess _process;
    QByteArray _output;
    bool _owned = false;
};
