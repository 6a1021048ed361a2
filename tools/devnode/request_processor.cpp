/*
 * Takes a request through its checks and turns the first RpcError into the reply. NodeMethods is
 * held by reference and must outlive the processor.
 */
#include "request_processor.h"

#include "rpc_envelope.h"

RequestProcessor::RequestProcessor(BasicAuth auth, QHash<QString, int> failures,
                                   NodeMethods& methods, std::function<void(const QString&)> onRequest)
    : _auth(std::move(auth)), _failures(std::move(failures)), _methods(methods), _onRequest(std::move(onRequest))
{
}

RpcReply RequestProcessor::process(const QByteArray& authorization, const QByteArray& body)
{
    if (!_auth.accepts(authorization))
        return RpcReply::unauthorized();
    RpcEnvelope envelope;
    try {
        envelope = RpcEnvelope::parse(body);
    } catch (const RpcError& e) {
        // An unreadable envelope is an HTTP 400, while a method's own error below goes out with
        // status 200.
        return RpcReply::failure(e, 400);
    }
    if (_onRequest)
        _onRequest(envelope.method);
    // The configured number serves as both JSON-RPC code and HTTP status, so 503 appears in both.
    // The method never runs, so a forced broadcast failure records no ticket.
    if (const auto forced = _failures.constFind(envelope.method); forced != _failures.cend())
        return RpcReply::failure(*forced, QStringLiteral("Forced failure of %1 (--fail)")
                                              .arg(envelope.method), *forced);
    try {
        return RpcReply::success(_methods.call(envelope.method, envelope.params));
    } catch (const RpcError& e) {
        return RpcReply::failure(e);
    }
}
