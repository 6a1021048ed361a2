#include "services/mining_policy.h"

QString idleSpanText(int seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

PolicyDecision decideMiningPolicy(const PowerSettings& settings, const MachineState& machine, bool pausedByUser)
{
    using Pause = PolicyDecision::Pause;
    if (pausedByUser)
        return {false, Pause::ByUser, {}};
    if (settings.pauseOnBattery && machine.onBattery.value_or(false))
        return {false, Pause::OnBattery, QStringLiteral("Paused: on battery, goes on when plugged in")};
    if (!settings.hours.contains(machine.localTime))
        return {false, Pause::OutsideHours,
                QStringLiteral("Paused outside mining hours: goes on at %1")
                    .arg(settings.hours.start()->toString(QStringLiteral("HH:mm")))};
    switch (settings.power) {
    case MiningPower::Gentle:
        return {};
    case MiningPower::Full:
        return {true, Pause::None, QStringLiteral("Full speed")};
    case MiningPower::WhenIdle:
        break;
    }
    if (!machine.idleMs)
        return {false, Pause::None, QStringLiteral("This desktop does not tell when it is idle: mining stays gentle")};
    if (*machine.idleMs >= qint64(settings.idleAfterSeconds) * 1000)
        return {true, Pause::None,
                QStringLiteral("Full speed while the computer is idle: gentle again at your next input")};
    return {false, Pause::None,
            QStringLiteral("Gentle while you use the computer: full speed after %1 idle")
                .arg(idleSpanText(settings.idleAfterSeconds))};
}
