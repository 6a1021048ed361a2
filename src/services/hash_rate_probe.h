#pragma once

#include <qcoro/qcorotask.h>

// How many attempts a second one core of this computer makes at full speed, measured by
// hashing a sample ticket on a thread of its own for a moment, as a full-speed worker
// does. For the expected times a user reads before choosing a power.
namespace HashRateProbe {

inline constexpr int kProbeMs = 150;

QCoro::Task<double> attemptsPerSecondPerCore();

} // namespace HashRateProbe
