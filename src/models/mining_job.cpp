#include "models/mining_job.h"

#include "utils/miner_error.h"
#include "utils/set_if_given.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
using WorkerNonces = QMap<int, qint64>;

[[noreturn]] void fail(const char* key, const QString& problem)
{
    throw MinerError(QStringLiteral("Mining job JSON: \"%1\" %2").arg(QLatin1String(key), problem));
}

// The value under key, or nullptr when it is missing or null: both mean "not given".
const Json* find(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

template <typename T>
T read(const Json& value, const char* key);

template <>
QString read<QString>(const Json& value, const char* key)
{
    if (!value.is_string())
        fail(key, QStringLiteral("must be a string"));
    return QString::fromStdString(value.get_ref<const std::string&>());
}

template <>
qint64 read<qint64>(const Json& value, const char* key)
{
    // The parser keeps non-negative integers unsigned; past qint64 they would wrap.
    const bool tooLarge = value.is_number_unsigned()
        && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max());
    if (!value.is_number_integer() || tooLarge)
        fail(key, QStringLiteral("must be an integer"));
    return value.get<qint64>();
}

template <>
bool read<bool>(const Json& value, const char* key)
{
    if (!value.is_boolean())
        fail(key, QStringLiteral("must be a boolean"));
    return value.get<bool>();
}

template <>
double read<double>(const Json& value, const char* key)
{
    if (!value.is_number())
        fail(key, QStringLiteral("must be a number"));
    return value.get<double>();
}

template <>
LocalDateTime read<LocalDateTime>(const Json& value, const char* key)
{
    const QString text = read<QString>(value, key);
    const std::optional<LocalDateTime> time = LocalDateTime::parseIso(text);
    if (!time)
        fail(key, QStringLiteral("is not a date-time: \"%1\"").arg(text));
    return *time;
}

template <>
WorkerNonces read<WorkerNonces>(const Json& value, const char* key)
{
    if (!value.is_object())
        fail(key, QStringLiteral("must be an object"));
    WorkerNonces nonces;
    for (const auto& [number, nonce] : value.items()) {
        int worker = 0;
        const char* end = number.data() + number.size();
        const auto [stop, status] = std::from_chars(number.data(), end, worker);
        if (number.empty() || status != std::errc() || stop != end)
            fail(key, QStringLiteral("has a key that is not a worker number: \"%1\"")
                          .arg(QString::fromStdString(number)));
        nonces.insert(worker, read<qint64>(nonce, key));
    }
    return nonces;
}

template <typename T>
std::optional<T> optional(const Json& json, const char* key)
{
    const Json* value = find(json, key);
    return value ? std::optional<T>(read<T>(*value, key)) : std::nullopt;
}

template <typename T>
T required(const Json& json, const char* key)
{
    std::optional<T> value = optional<T>(json, key);
    if (!value)
        fail(key, QStringLiteral("is missing"));
    return *std::move(value);
}

Json jsonValue(const QString& text) { return text.toStdString(); }
Json jsonValue(const LocalDateTime& time) { return time.toIsoText().toStdString(); }
Json jsonValue(qint64 number) { return number; }
Json jsonValue(double number) { return number; }

template <typename T>
Json jsonValue(const std::optional<T>& value)
{
    return value ? jsonValue(*value) : Json(nullptr);
}

Json jsonValue(const WorkerNonces& nonces)
{
    Json object = Json::object();
    for (auto it = nonces.cbegin(); it != nonces.cend(); ++it)
        object[std::to_string(it.key())] = it.value();
    return object;
}


} // namespace

MiningJob MiningJob::copyWith(const Changes& changes) const
{
    MiningJob next = *this;
    setIfGiven(next.endTime, changes.endTime);
    setIfGiven(next.foundNonce, changes.foundNonce);
    setIfGiven(next.foundHash, changes.foundHash);
    setIfGiven(next.completed, changes.completed);
    setIfGiven(next.successful, changes.successful);
    setIfGiven(next.broadcastSuccessful, changes.broadcastSuccessful);
    setIfGiven(next.broadcastError, changes.broadcastError);
    setIfGiven(next.broadcastHash, changes.broadcastHash);
    setIfGiven(next.lastTriedNonce, changes.lastTriedNonce);
    setIfGiven(next.workerLastNonces, changes.workerLastNonces);
    setIfGiven(next.speedMultiplier, changes.speedMultiplier);
    setIfGiven(next.foundTimestamp, changes.foundTimestamp);
    setIfGiven(next.lastHashRate, changes.lastHashRate);
    setIfGiven(next.miningMs, changes.miningMs);
    setIfGiven(next.workerBatchEnds, changes.workerBatchEnds);
    return next;
}

std::optional<std::chrono::microseconds> MiningJob::duration() const
{
    if (miningMs)
        return std::chrono::milliseconds(*miningMs);
    if (!endTime)
        return std::nullopt;
    return *endTime - startTime;
}

nlohmann::ordered_json MiningJob::toJson() const
{
    // Members are appended in order rather than built from an initialiser list, which
    // copies every value twice; the job store encodes every job on every write.
    Json json = Json::object();
    const auto put = [&json](const char* key, Json value) {
        json.emplace(key, std::move(value));
    };
    put("id", jsonValue(id));
    put("content", jsonValue(content));
    put("leader", jsonValue(leader));
    put("owner", jsonValue(owner));
    put("height", jsonValue(height));
    put("rewardType", jsonValue(rewardType));
    put("difficulty", jsonValue(difficulty));
    put("startNonce", jsonValue(startNonce));
    put("endNonce", jsonValue(endNonce));
    put("startTime", jsonValue(startTime));
    put("endTime", jsonValue(endTime));
    put("foundNonce", jsonValue(foundNonce));
    put("foundHash", jsonValue(foundHash));
    put("completed", completed);
    put("successful", successful);
    put("error", jsonValue(error));
    put("broadcastSuccessful", broadcastSuccessful);
    put("broadcastError", jsonValue(broadcastError));
    put("broadcastHash", jsonValue(broadcastHash));
    put("lastTriedNonce", jsonValue(lastTriedNonce));
    put("completedNonce", jsonValue(completedNonce));
    put("completedHash", jsonValue(completedHash));
    put("workerLastNonces", jsonValue(workerLastNonces));
    put("speedMultiplier", jsonValue(speedMultiplier));
    if (foundTimestamp)
        put("foundTimestamp", jsonValue(*foundTimestamp));
    if (lastHashRate)
        put("lastHashRate", jsonValue(*lastHashRate));
    if (miningMs)
        put("miningMs", jsonValue(*miningMs));
    if (!workerBatchEnds.isEmpty())
        put("workerBatchEnds", jsonValue(workerBatchEnds));
    return json;
}

MiningJob MiningJob::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw MinerError(QStringLiteral("Mining job JSON must be an object"));
    const auto startNonce = required<qint64>(json, "startNonce");
    return MiningJob{
        .id = required<QString>(json, "id"),
        .content = required<QString>(json, "content"),
        .leader = required<QString>(json, "leader"),
        .owner = required<QString>(json, "owner"),
        .height = required<qint64>(json, "height"),
        .rewardType = required<QString>(json, "rewardType"),
        .difficulty = required<qint64>(json, "difficulty"),
        .startNonce = startNonce,
        .endNonce = required<qint64>(json, "endNonce"),
        .startTime = required<LocalDateTime>(json, "startTime"),
        .endTime = optional<LocalDateTime>(json, "endTime"),
        .foundNonce = optional<qint64>(json, "foundNonce"),
        .foundHash = optional<QString>(json, "foundHash"),
        .completed = optional<bool>(json, "completed").value_or(false),
        .successful = optional<bool>(json, "successful").value_or(false),
        .error = optional<QString>(json, "error"),
        .broadcastSuccessful = optional<bool>(json, "broadcastSuccessful").value_or(false),
        .broadcastError = optional<QString>(json, "broadcastError"),
        .broadcastHash = optional<QString>(json, "broadcastHash"),
        .lastTriedNonce = optional<qint64>(json, "lastTriedNonce").value_or(startNonce),
        .completedNonce = optional<qint64>(json, "completedNonce"),
        .completedHash = optional<QString>(json, "completedHash"),
        .workerLastNonces = optional<WorkerNonces>(json, "workerLastNonces").value_or(WorkerNonces()),
        .speedMultiplier = optional<double>(json, "speedMultiplier"),
        .foundTimestamp = optional<qint64>(json, "foundTimestamp"),
        .lastHashRate = optional<double>(json, "lastHashRate"),
        .miningMs = optional<qint64>(json, "miningMs"),
        .workerBatchEnds = optional<WorkerNonces>(json, "workerBatchEnds").value_or(WorkerNonces()),
    };
}
