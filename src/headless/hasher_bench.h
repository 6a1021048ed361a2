#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// quorix-mine --bench [SECONDS]: every hasher this CPU runs, timed on one core and on
// all cores at once, then the one the miner chose. Figures, for choosing a machine or
// comparing with QUORIX_HASHER.
namespace HasherBench {

inline constexpr double kDefaultSeconds = 2.0;

// The seconds each hasher is timed for, when the arguments ask for the bench: the
// number after --bench, or the default. A sentence when that number is no number.
struct Request {
    double seconds = kDefaultSeconds;
    std::optional<QString> fault;
};
std::optional<Request> requested(const QStringList& arguments);

// Runs it and returns the table, one line a hasher.
QString run(double seconds);

} // namespace HasherBench
