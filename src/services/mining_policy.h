#pragma once

#include "models/mining_hours.h"

#include <QString>
#include <QTime>

#include <optional>

// How hard the app mines, one setting for every job.
enum class MiningPower {
    Gentle,   // throttled, at each job's speed
    WhenIdle, // full speed while nobody uses the computer, gentle otherwise
    Full,     // full speed always
};

// The user's choices that decide how and when jobs mine.
struct PowerSettings {
    static constexpr int kDefaultIdleAfterSeconds = 120;

    MiningPower power = MiningPower::Gentle;
    int idleAfterSeconds = kDefaultIdleAfterSeconds;
    bool pauseOnBattery = true;
    MiningHours hours;

    bool operator==(const PowerSettings&) const = default;
};

// What the desktop tells of the moment; none where it cannot tell.
struct MachineState {
    std::optional<qint64> idleMs;   // since the last keyboard or mouse input
    std::optional<bool> onBattery;  // true on battery, false on mains power
    QTime localTime;
};

// How a job mines now.
struct PolicyDecision {
    enum class Pause { None, ByUser, OnBattery, OutsideHours };

    bool fullSpeed = false;
    Pause pause = Pause::None;
    // Why, and until when, in one line for the card, the tray and the home screen; empty
    // when the job mines gently as the user set it, or the user paused it.
    QString line;

    bool paused() const { return pause != Pause::None; }
    // Paused for a reason that ends by itself: the job goes on when it does, and is
    // stored as running meanwhile.
    bool pausedByPolicy() const { return paused() && pause != Pause::ByUser; }
    bool operator==(const PolicyDecision&) const = default;
};

// The one place that weighs the settings against the moment: a pure function. The
// user's pause comes first, whatever the policies say; then a pause for the battery,
// then one for the hours, then the power.
PolicyDecision decideMiningPolicy(const PowerSettings& settings, const MachineState& machine, bool pausedByUser);

// "2 min", "45 s", "1 min 30 s": how long the computer must be left alone.
QString idleSpanText(int seconds);
