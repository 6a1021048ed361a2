#pragma once

#include <cstdio>

// Whether a standard stream goes to a person at a terminal rather than to a file, a
// pipe or a scheduler's log.
namespace Terminal {

bool isInteractive(std::FILE* stream);

} // namespace Terminal
