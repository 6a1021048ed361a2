/*
 * Turns a report into a message map and back. nameOf serves both directions: toMessage writes its
 * text, and fromMessage looks for the kind whose name equals the status. Optional members are left
 * out when unset and read back as unset.
 */
#include "models/worker_report.h"

#include <algorithm>
#include <array>

namespace {

// fromMessage searches only this list, so a new kind must be added here as well as in nameOf, or
// its reports are dropped as unknown.
constexpr std::array kKinds{WorkerReport::Kind::Ready, WorkerReport::Kind::Mining,
                            WorkerReport::Kind::Progress, WorkerReport::Kind::Paused,
                            WorkerReport::Kind::BatchComplete, WorkerReport::Kind::SolutionFound,
                            WorkerReport::Kind::Error};

} // namespace

QString WorkerReport::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Ready:
        return QStringLiteral("ready");
    case Kind::Mining:
        return QStringLiteral("mining");
    case Kind::Progress:
        return QStringLiteral("progress");
    case Kind::Paused:
        return QStringLiteral("paused");
    case Kind::BatchComplete:
        return QStringLiteral("batchComplete");
    case Kind::SolutionFound:
        return QStringLiteral("solutionFound");
    case Kind::Error:
        break;
    }
    return QStringLiteral("error");
}

QVariantMap WorkerReport::toMessage() const
{
    QVariantMap message{{"status", nameOf(kind)}, {"workerId", workerId}, {"jobId", jobId},
                        {"lastProcessedNonce", lastProcessedNonce}, {"hashesProcessed", hashesProcessed}};
    // Tests whether a nonce is present, not its value, so a solution at nonce 0 is still sent.
    if (nonce)
        message.insert("nonce", *nonce);
    if (!hash.isEmpty())
        message.insert("hash", hash);
    if (timestamp)
        message.insert("timestamp", *timestamp);
    if (!error.isEmpty())
        message.insert("error", error);
    return message;
}

std::optional<WorkerReport> WorkerReport::fromMessage(const QVariantMap& message)
{
    // A map without a status gives an empty string, which matches no kind.
    const QString status = message.value("status").toString();
    const auto kind = std::find_if(kKinds.cbegin(), kKinds.cend(), [&](Kind k) { return nameOf(k) == status; });
    if (kind == kKinds.cend())
        return std::nullopt;
    // A missing key would convert to 0, which looks like a real nonce or timestamp, so presence is
    // asked first.
    auto optionalNumber = [&](const char* key) {
        return message.contains(key) ? std::optional(message.value(key).toLongLong()) : std::nullopt;
    };
    // The other members fall back to 0 or empty text when missing; only the status decides whether
    // a map is a report.
    return WorkerReport{.kind = *kind, .workerId = message.value("workerId").toInt(),
                        .jobId = message.value("jobId").toString(),
                        .lastProcessedNonce = message.value("lastProcessedNonce").toLongLong(),
                        .hashesProcessed = message.value("hashesProcessed").toLongLong(),
                        .nonce = optionalNumber("nonce"), .hash = message.value("hash").toString(),
                        .timestamp = optionalNumber("timestamp"), .error = message.value("error").toString()};
}
