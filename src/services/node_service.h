#pragma once

#include "models/broadcast_response.h"
#include "models/node_settings.h"
#include "utils/miner_error.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>

// The node's JSON-RPC error answer to a request: its own message and code.
class NodeRefusal : public MinerError {
public:
    // The node already holds the ticket it was sent.
    static constexpr int kAlreadyAccepted = -27;
    NodeRefusal(int code, const QString& message) : MinerError(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// The node's JSON-RPC interface. Holds no state: every request reads the connection
// settings afresh, so callers create instances freely.
class NodeService {
public:
    using Json = nlohmann::ordered_json;
    using Headers = QList<QPair<QString, QString>>;

    // A node that never answers must not hold its caller (and any lock it holds) forever.
    static constexpr std::chrono::milliseconds kRequestTimeout{30'000};

    explicit NodeService(std::chrono::milliseconds timeout = kRequestTimeout);

    // POSTs {"method", "params", "id": 1} and completes with the node's whole answer
    // object when it answers 200; fails (after logging) otherwise.
    QCoro::Task<Json> makeRpcRequest(QString method, Json params);
    // The same with the given connection settings instead of the stored ones.
    QCoro::Task<Json> makeRpcRequestWith(NodeSettings settings, QString method, Json params);

    // Sends a ticket (its unhashed hex) with "broadcastsupportticket". Fails with "Node
    // error: …" when the node answers with an error, and with "Failed to parse
    // broadcast response: …" when the answer carries no hash.
    QCoro::Task<BroadcastResponse> broadcastRawSupportTicket(QString ticketHex);
    // The same with the given connection settings instead of the stored ones.
    QCoro::Task<BroadcastResponse> broadcastRawSupportTicketWith(NodeSettings settings, QString ticketHex);

    // "getsupportableleader": the node's result object ("leader", "height"). Fails with
    // the node's own message when it answers with an error.
    QCoro::Task<Json> getSupportableLeader();

    // Asks "getgeneralstats" with settings that need not be stored yet (a connection
    // the user is about to save) and completes with the chain's height. Fails with
    // the client's error text, or the node's own message when it answers with an error.
    QCoro::Task<qint64> testConnection(NodeSettings settings);

private:
    void _logRequest(const QString& method, const Json& params, const Headers& headers) const;
    void _logResponse(int status, const Headers& headers, const Json& decoded) const;

    std::chrono::milliseconds _timeout;
};
