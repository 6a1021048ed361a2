#include "services/mining_policy_service.h"

#include "utils/start_detached.h"

#include <QDateTime>
#include <QPointer>

MiningPolicyService::MiningPolicyService(Machine machine, Clock clock, QObject* parent)
    : QObject(parent), _machine(std::move(machine)), _clock(std::move(clock))
{
    connect(&_ticks, &QTimer::timeout, this, [this] { startDetached(_look(), QStringLiteral("Looking at the computer's state")); });
    setSettings(_settings);
}

void MiningPolicyService::setSettings(const PowerSettings& settings)
{
    _settings = settings;
    // The idle time matters only under "when idle"; the clock is cheap to read.
    _ticks.start(settings.power == MiningPower::WhenIdle ? kIdleLookMs : kClockLookMs);
    startDetached(_look(), QStringLiteral("Looking at the computer's state"));
}

void MiningPolicyService::powerChanged()
{
    _state.onBattery = _machine.onBattery ? _machine.onBattery() : std::nullopt;
    _decide();
}

QCoro::Task<void> MiningPolicyService::_look()
{
    // A desktop slow to answer must not pile its questions up.
    if (_looking)
        co_return;
    _looking = true;
    const QPointer<MiningPolicyService> self(this);
    std::optional<qint64> idle;
    if (_settings.power == MiningPower::WhenIdle && _machine.idleMs) {
        auto asking = _machine.idleMs();
        idle = co_await std::move(asking);
    }
    if (!self)
        co_return;
    _looking = false;
    _state.idleMs = idle;
    _state.onBattery = _machine.onBattery ? _machine.onBattery() : std::nullopt;
    _decide();
}

void MiningPolicyService::_decide()
{
    _state.localTime = QDateTime::fromMSecsSinceEpoch(_clock()).time();
    const PolicyDecision decided = decideMiningPolicy(_settings, _state, false);
    if (decided == _decision)
        return;
    _decision = decided;
    emit decisionChanged(_decision);
}
