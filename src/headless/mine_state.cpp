#include "headless/mine_state.h"

#include "headless/mine_options.h"
#include "platform/atomic_file.h"
#include "utils/json_fields.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"

#include <QFile>

namespace {

using Json = nlohmann::ordered_json;

std::string text(const QString& value)
{
    return value.toStdString();
}

Json jobJson(const MineState::Job& job)
{
    Json out{{"content", text(job.content)}, {"leader", text(job.leader)}, {"owner", text(job.owner)},
             {"height", job.height}, {"rewardType", text(job.rewardType)}, {"difficulty", job.difficulty},
             {"sliceStart", job.sliceStart}, {"sliceEnd", job.sliceEnd}, {"timestamp", nullptr}};
    if (job.timestamp)
        out["timestamp"] = *job.timestamp;
    return out;
}

// A count that is missing would read as 0 and move the search.
qint64 requiredInteger(const JsonFields& fields, const char* key)
{
    if (!fields.find(key))
        fields.fail(key, QStringLiteral("is missing"));
    return fields.integer(key);
}

MineState::Job jobFrom(const JsonFields& fields)
{
    const std::optional<qint64> timestamp =
        fields.find("timestamp") ? std::optional(fields.integer("timestamp")) : std::nullopt;
    return {.content = fields.requiredText("content"), .leader = fields.requiredText("leader"),
            .owner = fields.requiredText("owner"), .height = requiredInteger(fields, "height"),
            .rewardType = fields.requiredText("rewardType"), .difficulty = requiredInteger(fields, "difficulty"),
            .sliceStart = requiredInteger(fields, "sliceStart"), .sliceEnd = requiredInteger(fields, "sliceEnd"),
            .timestamp = timestamp};
}

const Json& objectAt(const JsonFields& fields, const char* key)
{
    const Json* value = fields.find(key);
    if (!value || !value->is_object())
        fields.fail(key, QStringLiteral("is not an object"));
    return *value;
}

NonceAllocator::WorkerNonces workerNoncesFrom(const Json& map)
{
    NonceAllocator::WorkerNonces nonces;
    const JsonFields fields(map, QStringLiteral("State workerLastNonces"));
    for (const auto& [key, value] : map.items()) {
        bool number = false;
        const int worker = QString::fromStdString(key).toInt(&number);
        if (!number)
            throw MinerError(QStringLiteral("State workerLastNonces: \"%1\" is no worker number").arg(QString::fromStdString(key)));
        nonces.insert(worker, fields.integer(key.c_str()));
    }
    return nonces;
}

} // namespace

MineState::Job MineState::jobOf(const MineOptions& options)
{
    return {.content = options.content, .leader = options.leader, .owner = options.owner,
            .height = options.height, .rewardType = options.rewardType, .difficulty = options.difficulty,
            .sliceStart = options.slice.start, .sliceEnd = options.slice.end, .timestamp = options.timestamp};
}

MineState MineState::fresh(const MineOptions& options)
{
    return {.job = jobOf(options), .lastTried = options.slice.start - 1};
}

QByteArray MineState::toJson() const
{
    Json nonces = Json::object();
    for (auto it = workerLastNonces.cbegin(); it != workerLastNonces.cend(); ++it)
        nonces[std::to_string(it.key())] = it.value();
    Json out{{"job", jobJson(job)}, {"lastTried", lastTried}, {"workerLastNonces", nonces}, {"found", nullptr}};
    if (found) {
        out["found"] = {{"nonce", found->nonce}, {"hash", text(found->hash)}, {"timestamp", found->timestamp}};
        out["broadcast"] = {{"accepted", accepted}, {"nodeHash", text(nodeHash)}, {"error", text(broadcastError)}};
    }
    return QByteArray::fromStdString(out.dump(2)) + '\n';
}

MineState MineState::fromJson(const QByteArray& bytes)
{
    const Json root = Json::parse(bytes.toStdString(), nullptr, false);
    if (!root.is_object())
        throw MinerError(QStringLiteral("it is not a JSON object"));
    const JsonFields fields(root, QStringLiteral("State"));
    MineState state{.job = jobFrom(JsonFields(objectAt(fields, "job"), QStringLiteral("State job"))),
                    .lastTried = requiredInteger(fields, "lastTried"),
                    .workerLastNonces = workerNoncesFrom(objectAt(fields, "workerLastNonces"))};
    if (fields.find("found")) {
        const JsonFields ticket(objectAt(fields, "found"), QStringLiteral("State found"));
        state.found = Ticket{.nonce = requiredInteger(ticket, "nonce"), .hash = ticket.requiredText("hash"),
                             .timestamp = requiredInteger(ticket, "timestamp")};
        if (fields.find("broadcast")) {
            const JsonFields broadcast(objectAt(fields, "broadcast"), QStringLiteral("State broadcast"));
            state.accepted = broadcast.flag("accepted");
            state.nodeHash = broadcast.text("nodeHash").value_or(QString());
            state.broadcastError = broadcast.text("error").value_or(QString());
        }
    }
    return state;
}

std::variant<std::optional<MineState>, QString> MineState::read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::optional<MineState>();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The state file %1 cannot be read: %2").arg(path, file.errorString());
    try {
        return std::optional(fromJson(file.readAll()));
    } catch (const std::exception& e) {
        return QStringLiteral("The state file %1 is not one this miner wrote (%2); move it away to start afresh")
            .arg(path, userText(e));
    }
}

std::optional<QString> MineState::write(const QString& path) const
{
    return AtomicFile::write(path, toJson());
}
