#pragma once

#include "services/mining_policy.h"

class PreferencesStore;

// The mining power and its policies in the preferences: "mining_power" ("gentle",
// "when_idle", "full"), "idle_after_seconds", "pause_on_battery" and "mining_hours".
namespace PowerSettingsStore {

inline constexpr int kMinIdleAfterSeconds = 1;
inline constexpr int kMaxIdleAfterSeconds = 24 * 60 * 60;

// A value that cannot be read (another type, an unknown power, hours that do not parse)
// is logged and its default used.
PowerSettings load(const PreferencesStore& prefs);
// Kept in memory at once; the caller awaits the store's flushed() for the disk.
void save(PreferencesStore& prefs, const PowerSettings& settings);

QString powerKey(MiningPower power);

} // namespace PowerSettingsStore
