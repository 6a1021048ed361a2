#pragma once

#include "services/mining_policy.h"
#include "utils/clock.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Watches what the policies depend on (the user's idle time, the power source, the clock)
// and tells the mining policy in force whenever it changes. The decision itself is
// decideMiningPolicy's; this only gathers the moment, often enough that full speed
// gives way within a second of the user's next input.
class MiningPolicyService : public QObject {
    Q_OBJECT
public:
    struct Machine {
        // Milliseconds since the last input; none when the desktop does not tell.
        std::function<QCoro::Task<std::optional<qint64>>()> idleMs;
        // On battery; none when no power source is known.
        std::function<std::optional<bool>()> onBattery;
    };
    static constexpr int kIdleLookMs = 500;
    static constexpr int kClockLookMs = 1000;

    MiningPolicyService(Machine machine, Clock clock = systemClock(), QObject* parent = nullptr);

    void setSettings(const PowerSettings& settings);
    const PowerSettings& settings() const { return _settings; }
    const PolicyDecision& decision() const { return _decision; }
    // Whether the system told the power source at the last look.
    bool powerKnown() const { return _state.onBattery.has_value(); }

    // The power source changed: decided again at once, not at the next look.
    void powerChanged();

signals:
    void decisionChanged(const PolicyDecision& decision);

private:
    QCoro::Task<void> _look();
    void _decide();

    Machine _machine;
    Clock _clock;
    PowerSettings _settings;
    MachineState _state;
    PolicyDecision _decision;
    QTimer _ticks;
    bool _looking = false;
};
