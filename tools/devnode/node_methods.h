#pragma once

#include "devnode_options.h"
#include "profile_book.h"
#include "ticket_decoder.h"

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

// The JSON-RPC methods of the node and the little chain state behind them: which
// tickets were accepted, the supportable leader, the statistics and the profiles.
class NodeMethods {
public:
    using TicketSink = std::function<void(const DecodedTicket&)>;

    NodeMethods(const DevnodeOptions& options, ProfileBook profiles, TicketSink onAccepted);

    // The "result" of the method; throws RpcError for the "error" answer.
    nlohmann::ordered_json call(const QString& method, const nlohmann::ordered_json& params);

private:
    using Json = nlohmann::ordered_json;

    Json broadcastSupportTicket(const Json& params);
    Json supportableLeader(const Json& params);
    Json generalStats(const Json& params);
    Json profile(const Json& params);

    void checkAcceptable(const DecodedTicket& ticket) const;

    int _difficulty;
    bool _checkLeader;
    QString _leader;
    qint64 _height;
    qint64 _supply;
    ProfileBook _profiles;
    TicketSink _onAccepted;
    QSet<QString> _acceptedHashes;
};
