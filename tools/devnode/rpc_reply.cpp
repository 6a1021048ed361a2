/*
 * Builds the replies, each with "result", "error" and a constant "id" of 1. Success sets "error"
 * to null and failure sets "result" to null.
 */
#include "rpc_reply.h"

using nlohmann::ordered_json;

RpcReply RpcReply::success(ordered_json result)
{
    return {200, {}, ordered_json{{"result", std::move(result)}, {"error", nullptr}, {"id", 1}}};
}

RpcReply RpcReply::failure(int code, const QString& message, int status)
{
    const ordered_json error{{"code", code}, {"message", message.toStdString()}};
    return {status, {}, ordered_json{{"result", nullptr}, {"error", error}, {"id", 1}}};
}

RpcReply RpcReply::failure(const RpcError& error, int status)
{
    return failure(error.code(), error.message(), status);
}

RpcReply RpcReply::unauthorized()
{
    RpcReply reply =
        failure(401, QStringLiteral("Unauthorized: wrong or missing credentials"), 401);
    // HTTP requires a 401 to name the authentication scheme, which is what prompts some clients to
    // send credentials.
    reply.headers.append(std::pair<QByteArray, QByteArray>(
        "WWW-Authenticate", "Basic realm=\"quorix-devnode\""));
    return reply;
}
