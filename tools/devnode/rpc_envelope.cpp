/*
 * Turns a POST body into a method name and a parameter list. The size and nesting check runs
 * first, then the parse, then the checks on each member; a refusal leaves as RpcError, the type
 * RequestProcessor::process catches. Members other than "method" and "params" are ignored.
 */
#include "rpc_envelope.h"

#include "rpc_reply.h"

#include "utils/json_bounds.h"
#include "utils/miner_error.h"

using nlohmann::ordered_json;

RpcEnvelope RpcEnvelope::parse(const QByteArray& body)
{
    // A request nested deep enough would exhaust the stack while it is decoded.
    try {
        JsonBounds::checkWire(body, QStringLiteral("The request"));
    } catch (const MinerError& e) {
        throw RpcError(RpcErrorCode::InvalidRequest, QStringLiteral("Invalid request: %1").arg(e.message()));
    }
    // Parsing without exceptions lets the two errors be told apart: the body `{` is discarded and
    // gives ParseError, while `[1]` is valid JSON and gives InvalidRequest.
    const ordered_json json = ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        throw RpcError(RpcErrorCode::ParseError, QStringLiteral("Parse error: body is not JSON"));
    if (!json.is_object())
        throw RpcError(RpcErrorCode::InvalidRequest,
                       QStringLiteral("Invalid request: body is not a JSON object"));
    const auto method = json.find("method");
    if (method == json.end() || !method->is_string())
        throw RpcError(RpcErrorCode::InvalidRequest,
                       QStringLiteral("Invalid request: \"method\" must be a string"));

    RpcEnvelope envelope;
    envelope.method = QString::fromStdString(method->get<std::string>());
    // A missing "params" is taken as no parameters; a present one must be a list.
    if (const auto params = json.find("params"); params != json.end()) {
        // An explicit null is refused too; only leaving the member out selects the default empty
        // array.
        if (!params->is_array())
            throw RpcError(RpcErrorCode::InvalidRequest,
                           QStringLiteral("Invalid request: \"params\" must be an array"));
        envelope.params = *params;
    }
    return envelope;
}
