#pragma once

#include <QString>

// A real number as the log and the screens write it: the shortest text that reads
// back to the same value, always with a fraction ("1.0", "0.25", "2.5e-7").
QString realText(double value);
