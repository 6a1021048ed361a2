#pragma once

#include <chrono>

// The last moment of the process, once the window is gone: the wake lock's release
// goes through (its answer is an event, and the event loop has ended) and the worker
// threads end within an attempt, and the jobs' last states are written. Bounded, as
// exit must never hang.
void finishShutdown(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
