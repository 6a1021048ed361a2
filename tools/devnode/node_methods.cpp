/*
 * Answers the devnode's JSON-RPC methods from state held in memory. call() finds the handler by
 * name, and the handler either returns the "result" value or throws RpcError. A broadcast ticket
 * is decoded, checked, remembered by its hash and then handed to the sink. The accepted hashes are
 * the one piece of state the handlers change. Nothing here locks, so calls must not overlap.
 */
#include "node_methods.h"

#include "rpc_reply.h"
#include "utils/hash_utils.h"
#include "utils/miner_error.h"

#include <QDateTime>

#include <map>

using nlohmann::ordered_json;

namespace {

// A fixed genesis keeps the chain age growing with the clock, as a real node's does.
constexpr qint64 kGenesisTime = 1'700'000'000;
constexpr qint64 kActiveProfiles = 42;
constexpr qint64 kActiveNodes = 3;
constexpr double kTransactionsPerSecond = 0.25;
constexpr double kSecondsPerDay = 86'400.0;

// Takes the first positional parameter and ignores later ones; `what` serves only the error text.
// `params` must be an array, which RpcEnvelope::parse ensures. The emptiness test has to come
// first, because indexing an empty const array is undefined.
QString stringParam(const ordered_json& params, const char* what)
{
    if (params.empty() || !params[0].is_string())
        throw RpcError(RpcErrorCode::InvalidParams, QStringLiteral("Invalid params: expected [%1]")
                                                        .arg(QLatin1StringView(what)));
    return QString::fromStdString(params[0].get<std::string>());
}

} // namespace

NodeMethods::NodeMethods(const DevnodeOptions& options, ProfileBook profiles,
                         TicketSink onAccepted)
    : _difficulty(options.difficulty),
      _checkLeader(options.checkLeader),
      _leader(options.leader),
      _height(options.height),
      _supply(options.supply),
      _profiles(std::move(profiles)),
      _onAccepted(std::move(onAccepted))
{
}

ordered_json NodeMethods::call(const QString& method, const ordered_json& params)
{
    using Handler = Json (NodeMethods::*)(const Json&);
    // Built once, on the first call, and shared by every instance, which is why it holds member
    // pointers that are applied to `this`. A new method needs an entry here, and names match
    // case-sensitively.
    static const std::map<QString, Handler> handlers{
        {QStringLiteral("broadcastsupportticket"), &NodeMethods::broadcastSupportTicket},
        {QStringLiteral("getsupportableleader"), &NodeMethods::supportableLeader},
        {QStringLiteral("getgeneralstats"), &NodeMethods::generalStats},
        {QStringLiteral("getprofile"), &NodeMethods::profile},
    };
    const auto handler = handlers.find(method);
    if (handler == handlers.end())
        throw RpcError(RpcErrorCode::MethodNotFound,
                       QStringLiteral("Method not found: %1").arg(method));
    return (this->*handler->second)(params);
}

ordered_json NodeMethods::broadcastSupportTicket(const Json& params)
{
    const QString hex = stringParam(params, "ticket hex");
    DecodedTicket ticket;
    // RequestProcessor::process catches only RpcError, so the decoder's MinerError has to be
    // converted here.
    try {
        ticket = TicketDecoder::decode(hex);
    } catch (const MinerError& e) {
        throw RpcError(RpcErrorCode::TicketMalformed, e.message());
    }
    checkAcceptable(ticket);
    // Reached only when checkAcceptable has not thrown, so a refused ticket leaves no trace. The
    // hash is stored before the sink runs, so the ticket counts as accepted even if the sink
    // throws.
    _acceptedHashes.insert(ticket.hash);
    _onAccepted(ticket);
    return {{"hash", ticket.hash.toStdString()}};
}

// The first failed check decides the error: a duplicate with the wrong leader is reported as
// TicketRejected, not TicketDuplicate, while leader checking is on.
void NodeMethods::checkAcceptable(const DecodedTicket& ticket) const
{
    if (!HashUtils::meetsDifficulty(ticket.hash, _difficulty))
        throw RpcError(RpcErrorCode::TicketRejected,
                       QStringLiteral("Ticket rejected: hash %1 does not meet difficulty %2")
                           .arg(ticket.hash).arg(_difficulty));
    // The comparison is case-sensitive, so the configured leader must be spelled as
    // HashUtils::bytesToHexString writes it.
    if (_checkLeader && ticket.leader != _leader)
        throw RpcError(RpcErrorCode::TicketRejected,
                       QStringLiteral("Ticket rejected: leader %1 is not the supportable leader %2")
                           .arg(ticket.leader, _leader));
    if (_acceptedHashes.contains(ticket.hash))
        throw RpcError(RpcErrorCode::TicketDuplicate,
                       QStringLiteral("Ticket rejected: %1 was already accepted").arg(ticket.hash));
}

ordered_json NodeMethods::supportableLeader(const Json&)
{
    return {{"leader", _leader.toStdString()}, {"height", _height}};
}

ordered_json NodeMethods::generalStats(const Json&)
{
    // The clock is read once so the figures agree: at 1,700,129,600 the age is 129,600 seconds, or
    // 1.5 days.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 age = now - kGenesisTime;
    return {{"active_profiles", kActiveProfiles},
            {"active_nodes", kActiveNodes},
            {"transactions_per_second", kTransactionsPerSecond},
            {"blockchain_age_seconds", age},
            {"blockchain_age_days", double(age) / kSecondsPerDay},
            {"current_height", _height},
            {"current_time", now},
            {"genesis_time", kGenesisTime},
            {"current_supply", _supply}};
}

ordered_json NodeMethods::profile(const Json& params)
{
    const QString id = stringParam(params, "profile ID");
    auto record = _profiles.find(id);
    if (!record)
        throw RpcError(RpcErrorCode::ProfileNotFound,
                       QStringLiteral("Profile not found: %1").arg(id));
    // find() returned a copy, so moving out of it leaves the book intact.
    return *std::move(record);
}
