#include "services/power_settings_store.h"

#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/shown_error.h"

#include <algorithm>
#include <variant>

namespace {

constexpr char kPowerKey[] = "mining_power";
constexpr char kIdleAfterKey[] = "idle_after_seconds";
constexpr char kPauseOnBatteryKey[] = "pause_on_battery";
constexpr char kHoursKey[] = "mining_hours";

void logUnreadable(const char* key, const QString& why)
{
    logLine(QStringLiteral("The setting %1 cannot be used (%2); its default applies").arg(key, why));
}

// The stored value, or none when absent or of another type (logged).
template<typename T>
std::optional<T> stored(const PreferencesStore& prefs, const char* key,
                        std::optional<T> (PreferencesStore::*get)(const QString&) const)
{
    try {
        return (prefs.*get)(QString::fromLatin1(key));
    } catch (const std::exception& e) {
        logUnreadable(key, userText(e));
        return std::nullopt;
    }
}

} // namespace

namespace PowerSettingsStore {

QString powerKey(MiningPower power)
{
    switch (power) {
    case MiningPower::WhenIdle:
        return QStringLiteral("when_idle");
    case MiningPower::Full:
        return QStringLiteral("full");
    case MiningPower::Gentle:
        break;
    }
    return QStringLiteral("gentle");
}

PowerSettings load(const PreferencesStore& prefs)
{
    PowerSettings settings;
    if (const std::optional<QString> power = stored(prefs, kPowerKey, &PreferencesStore::getString)) {
        const MiningPower known[] = {MiningPower::Gentle, MiningPower::WhenIdle, MiningPower::Full};
        const auto match = std::find_if(std::begin(known), std::end(known), [&](MiningPower p) { return powerKey(p) == *power; });
        if (match != std::end(known))
            settings.power = *match;
        else
            logUnreadable(kPowerKey, QStringLiteral("unknown power \"%1\"").arg(*power));
    }
    if (const std::optional<qint64> seconds = stored(prefs, kIdleAfterKey, &PreferencesStore::getInt))
        settings.idleAfterSeconds = int(std::clamp<qint64>(*seconds, kMinIdleAfterSeconds, kMaxIdleAfterSeconds));
    if (const std::optional<bool> pause = stored(prefs, kPauseOnBatteryKey, &PreferencesStore::getBool))
        settings.pauseOnBattery = *pause;
    if (const std::optional<QString> hours = stored(prefs, kHoursKey, &PreferencesStore::getString)) {
        const auto parsed = MiningHours::parse(*hours);
        if (const auto* window = std::get_if<MiningHours>(&parsed))
            settings.hours = *window;
        else
            logUnreadable(kHoursKey, std::get<QString>(parsed));
    }
    return settings;
}

void save(PreferencesStore& prefs, const PowerSettings& settings)
{
    prefs.setString(kPowerKey, powerKey(settings.power));
    prefs.setInt(kIdleAfterKey, settings.idleAfterSeconds);
    prefs.setBool(kPauseOnBatteryKey, settings.pauseOnBattery);
    prefs.setString(kHoursKey, settings.hours.text());
}

} // namespace PowerSettingsStore
