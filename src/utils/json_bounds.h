#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

// Text from outside (a file the user picks, a stored value) is measured before it is
// parsed: its size, and how deeply it nests, since the parser recurses once per level.
namespace JsonBounds {

constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
constexpr int kMaxDepth = 64;

// Fails (MinerError) for text over the limits or that is not JSON.
nlohmann::ordered_json parse(const QByteArray& text, qsizetype maxBytes = kMaxBytes, int maxDepth = kMaxDepth);

} // namespace JsonBounds
