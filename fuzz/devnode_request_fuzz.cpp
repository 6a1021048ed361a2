// A POST body reaching the local node: the JSON-RPC envelope, and the ticket of a
// broadcast request carried as its first parameter.
#include "fuzz_support.h"
#include "ticket_checks.h"

#include "rpc_envelope.h"
#include "rpc_reply.h"
#include "utils/json_bounds.h"

#include <exception>

namespace {

using Json = nlohmann::ordered_json;

// Whether the body is within the bounds the node keeps before it parses. The depth is
// JsonBounds' measure, which the node answer target checks against the parsed values.
bool withinBounds(const QByteArray& body)
{
    return body.size() <= JsonBounds::kMaxBytes
        && JsonBounds::nestingDepth(body, JsonBounds::kMaxWireDepth) <= JsonBounds::kMaxWireDepth;
}

// The answer the envelope rules give, worked out from the parsed body: the error code,
// or 0 for an envelope.
int expectedCode(bool bounded, const Json& parsed)
{
    if (!bounded)
        return RpcErrorCode::InvalidRequest;
    if (parsed.is_discarded())
        return RpcErrorCode::ParseError;
    if (!parsed.is_object())
        return RpcErrorCode::InvalidRequest;
    const auto method = parsed.find("method");
    if (method == parsed.end() || !method->is_string())
        return RpcErrorCode::InvalidRequest;
    const auto params = parsed.find("params");
    if (params != parsed.end() && !params->is_array())
        return RpcErrorCode::InvalidRequest;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = Fuzz::bytes(data, size);
    // Parsed, as the node parses, only within its bounds: a value as deep as the text
    // would recurse that deep in any copy, comparison or dump of it.
    const bool bounded = withinBounds(body);
    const Json parsed = bounded ? Json::parse(body.constBegin(), body.constEnd(), nullptr, false)
                                : Json(Json::value_t::discarded);
    const int expected = expectedCode(bounded, parsed);

    try {
        const RpcEnvelope envelope = RpcEnvelope::parse(body);
        Fuzz::check(expected == 0, "the node accepted a body that is no envelope");
        Fuzz::check(envelope.method.toStdString() == parsed["method"].get<std::string>(), "the method changed");
        Fuzz::check(envelope.params.is_array(), "params are not an array");
        const auto params = parsed.find("params");
        Fuzz::check(params == parsed.end() ? envelope.params.empty() : envelope.params == *params,
                    "the params changed");
        if (!envelope.params.empty() && envelope.params[0].is_string())
            checkDecodedTicket(QString::fromStdString(envelope.params[0].get<std::string>()));
    } catch (const RpcError& e) {
        Fuzz::check(e.code() == expected, "the node refused a body with the wrong error code");
    }
    return 0;
}
