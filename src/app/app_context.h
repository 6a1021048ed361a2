#pragma once

#include "platform/autostart.h"
#include "platform/idle_monitor.h"
#include "platform/power_source.h"
#include "services/hash_rate_probe.h"
#include "services/mining_policy_service.h"
#include "widgets/mining_power_panel.h"

#include <QObject>

#include <memory>

// What the desktop app makes once, in main, and hands down: the window hands each
// screen the parts it uses. Its policy service watches the desktop; the home screen has
// its coordinator follow every decision.
class AppContext : public QObject {
    Q_OBJECT
public:
    struct Desktop {
        std::unique_ptr<IdleMonitor> idle;  // none: the desktop does not tell
        std::unique_ptr<PowerSource> power; // none: no power source is known
        Autostart autostart;
    };
    // This desktop's own idle monitor, power source and autostart entry.
    static Desktop thisDesktop();

    // The power settings are read from the preferences.
    explicit AppContext(Desktop desktop, QObject* parent = nullptr);
    ~AppContext() override;

    MiningPolicyService& policy() { return *_policy; }
    Autostart& autostart() { return _autostart; }
    MiningPowerPanel::Facilities facilities() const;
    // One core's attempts a second at full speed with the hasher chosen for this CPU,
    // measured once at start; 0 until then.
    double fullSpeedPerCore() const { return _hasher.attemptsPerSecond; }

private:
    QCoro::Task<void> _lookAtTheDesktop();

    std::unique_ptr<IdleMonitor> _idle;
    std::unique_ptr<PowerSource> _power;
    Autostart _autostart;
    std::unique_ptr<MiningPolicyService> _policy;
    bool _idleTimeKnown = false;
    HashRateProbe::Hasher _hasher;
};
