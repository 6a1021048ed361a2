#include "app/app_context.h"

#include "platform/idle_monitor.h"
#include "platform/power_source.h"
#include "platform/preferences_store.h"
#include "services/hash_rate_probe.h"
#include "ui/format.h"
#include "services/power_settings_store.h"
#include "utils/log.h"
#include "utils/start_detached.h"

#include <QPointer>

AppContext::Desktop AppContext::thisDesktop()
{
    return {.idle = IdleMonitor::forThisDesktop(), .power = PowerSource::forThisComputer(), .autostart = Autostart()};
}

AppContext::AppContext(Desktop desktop, QObject* parent)
    : QObject(parent), _idle(std::move(desktop.idle)), _power(std::move(desktop.power)),
      _autostart(std::move(desktop.autostart))
{
    MiningPolicyService::Machine machine;
    if (_idle) {
        machine.idleMs = [idle = _idle.get()] { return idle->idleMs(); };
    }
    if (_power)
        machine.onBattery = [power = _power.get()] { return power->onBattery(); };
    _policy = std::make_unique<MiningPolicyService>(std::move(machine));
    if (_power)
        connect(_power.get(), &PowerSource::changed, _policy.get(), &MiningPolicyService::powerChanged);
    _policy->setSettings(PowerSettingsStore::load(PreferencesStore::instance()));
    startDetached(_lookAtTheDesktop(), QStringLiteral("Looking at what the desktop tells"));
}

AppContext::~AppContext() = default;

MiningPowerPanel::Facilities AppContext::facilities() const
{
    const QString hasher = _hasher.attemptsPerSecond > 0
        ? QStringLiteral("This computer: %1 per core, %2").arg(Format::hashRate(_hasher.attemptsPerSecond), _hasher.label)
        : QString();
    return {.idleTimeKnown = _idleTimeKnown, .powerSourceKnown = _policy->powerKnown(), .autostartAvailable = true,
            .hasherLine = hasher};
}

// Once at start: whether the desktop tells its idle time (the first question settles the
// mechanism), and how fast a core mines at full speed.
QCoro::Task<void> AppContext::_lookAtTheDesktop()
{
    const QPointer<AppContext> self(this);
    if (_idle) {
        auto asking = _idle->idleMs();
        const std::optional<qint64> idle = co_await std::move(asking);
        if (!self)
            co_return;
        _idleTimeKnown = idle.has_value();
        logLine(_idleTimeKnown ? QStringLiteral("The desktop tells its idle time through %1").arg(_idle->mechanism())
                               : QStringLiteral("This desktop does not tell when it is idle"));
    }
    auto measuring = HashRateProbe::chosenHasher();
    const HashRateProbe::Hasher hasher = co_await std::move(measuring);
    if (self)
        _hasher = hasher;
}
