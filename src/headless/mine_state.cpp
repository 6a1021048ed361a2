#include "headless/mine_state.h"

#include "headless/mine_options.h"
#include "platform/atomic_file.h"
#include "platform/bounded_file.h"
#include "utils/hash_utils.h"
#include "utils/json_fields.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"

#include <QCryptographicHash>
#include <QFileInfo>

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

NonceAllocator::WorkerNonces workerNoncesFrom(const Json& map, const char* key = "workerLastNonces")
{
    NonceAllocator::WorkerNonces nonces;
    const JsonFields fields(map, QStringLiteral("State %1").arg(key));
    for (const auto& [name, value] : map.items()) {
        bool number = false;
        const int worker = QString::fromStdString(name).toInt(&number);
        if (!number)
            throw MinerError(QStringLiteral("State %1: \"%2\" is no worker number").arg(key, QString::fromStdString(name)));
        nonces.insert(worker, fields.integer(name.c_str()));
    }
    return nonces;
}

Json workerNoncesJson(const NonceAllocator::WorkerNonces& nonces)
{
    Json out = Json::object();
    for (auto it = nonces.cbegin(); it != nonces.cend(); ++it)
        out[std::to_string(it.key())] = it.value();
    return out;
}

// Of the content without the checksum itself, in the compact form: spacing is no part of it.
std::string checksumOf(Json content)
{
    content.erase("checksum");
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(content.dump()), QCryptographicHash::Sha256);
    return "sha256:" + digest.toHex().toStdString();
}

// Whether the file carries a checksum: the first format's do not.
bool checksummed(const JsonFields& fields)
{
    if (!fields.find("format") && !fields.find("checksum"))
        return false;
    if (requiredInteger(fields, "format") != MineState::kFormat)
        fields.fail("format", QStringLiteral("is %1, which this miner does not read").arg(fields.integer("format")));
    fields.requiredText("checksum");
    return true;
}

// A ticket is believed only when the job's fields make it and it meets the difficulty.
void checkTicket(const MineState::Job& job, const MineState::Ticket& ticket)
{
    const QString hash = HashUtils::createTicket(job.content, job.leader, job.height, job.owner,
                                                 HashUtils::parseRewardType(job.rewardType), ticket.timestamp, ticket.nonce);
    if (hash != ticket.hash)
        throw StateDamage(QStringLiteral("its found ticket does not hash to the hash stored with it"));
    if (!HashUtils::meetsDifficulty(hash, int(job.difficulty)))
        throw StateDamage(QStringLiteral("its found ticket does not meet difficulty %1").arg(job.difficulty));
}

QString notOurs(const QString& path, const QString& reason)
{
    return QStringLiteral("The state file %1 is not one this miner wrote (%2); move it away to start afresh").arg(path, reason);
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
    Json out{{"format", kFormat}, {"job", jobJson(job)}, {"lastTried", lastTried},
             {"workerLastNonces", workerNoncesJson(workerLastNonces)}, {"found", nullptr}};
    if (!workerBatchEnds.isEmpty())
        out["workerBatchEnds"] = workerNoncesJson(workerBatchEnds);
    if (found) {
        out["found"] = {{"nonce", found->nonce}, {"hash", text(found->hash)}, {"timestamp", found->timestamp}};
        out["broadcast"] = {{"accepted", accepted}, {"nodeHash", text(nodeHash)}, {"error", text(broadcastError)}};
    }
    out["checksum"] = checksumOf(out);
    return QByteArray::fromStdString(out.dump(2)) + '\n';
}

MineState MineState::fromJson(const QByteArray& bytes)
{
    const Json root = Json::parse(bytes.toStdString(), nullptr, false);
    if (!root.is_object())
        throw MinerError(QStringLiteral("it is not a JSON object"));
    const JsonFields fields(root, QStringLiteral("State"));
    const bool withChecksum = checksummed(fields);
    MineState state{.job = jobFrom(JsonFields(objectAt(fields, "job"), QStringLiteral("State job"))),
                    .lastTried = requiredInteger(fields, "lastTried"),
                    .workerLastNonces = workerNoncesFrom(objectAt(fields, "workerLastNonces"))};
    if (fields.find("workerBatchEnds"))
        state.workerBatchEnds = workerNoncesFrom(objectAt(fields, "workerBatchEnds"), "workerBatchEnds");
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
    // What reads as a state is believed only once it is the one written, and its ticket one.
    if (withChecksum && fields.requiredText("checksum").toStdString() != checksumOf(root))
        throw StateDamage(QStringLiteral("its content does not match its checksum"));
    if (state.found)
        checkTicket(state.job, *state.found);
    return state;
}

std::variant<std::optional<MineState>, QString> MineState::read(const QString& path)
{
    // A device or a pipe is no file this miner wrote, and its save would replace it.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("The state file %1 is not a regular file: give --state the path of a file").arg(path);
    const auto bytes = BoundedFile::read(path, kMostBytes);
    if (const auto* failure = std::get_if<BoundedFile::Failure>(&bytes)) {
        switch (failure->fault) {
        case BoundedFile::Fault::Missing:
            return std::optional<MineState>();
        case BoundedFile::Fault::Unreadable:
            return QStringLiteral("The state file %1 cannot be read: %2").arg(path, failure->reason);
        case BoundedFile::Fault::TooLarge:
            return notOurs(path, QStringLiteral("it is larger than %1 KB").arg(kMostBytes / 1024));
        }
    }
    try {
        return std::optional(fromJson(std::get<QByteArray>(bytes)));
    } catch (const StateDamage& e) {
        return QStringLiteral("The state file %1 is damaged (%2) and is not followed: restore it from a copy, or move "
                              "it away to mine the slice afresh").arg(path, QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        return notOurs(path, userText(e));
    }
}

std::optional<QString> MineState::write(const QString& path) const
{
    const QByteArray bytes = toJson();
    // What the next run would refuse to read is not written.
    if (bytes.size() > kMostBytes)
        return QStringLiteral("%1 was not changed: this job's state (%2 bytes) is larger than a state file may be "
                              "(%3 KB).").arg(path).arg(bytes.size()).arg(kMostBytes / 1024);
    return AtomicFile::write(path, bytes);
}
