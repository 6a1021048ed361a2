#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

// JSON-RPC error codes the devnode answers with. The standard ones for the envelope
// and the methods; the ticket and profile codes are the devnode's own, so a client
// can tell the reasons apart without parsing messages.
namespace RpcErrorCode {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int TicketMalformed = -22;
constexpr int TicketRejected = -26;
constexpr int TicketDuplicate = -27;
constexpr int ProfileNotFound = -5;
} // namespace RpcErrorCode

// A refusal that becomes the "error" member of the answer.
class RpcError : public std::runtime_error {
public:
    RpcError(int code, const QString& message)
        : std::runtime_error(message.toStdString()), _code(code)
    {
    }

    int code() const { return _code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int _code;
};

// One HTTP answer: status, extra headers and the JSON-RPC body.
struct RpcReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    nlohmann::ordered_json body;

    static RpcReply success(nlohmann::ordered_json result);
    static RpcReply failure(int code, const QString& message, int status = 200);
    static RpcReply failure(const RpcError& error, int status = 200);
    static RpcReply unauthorized();

    QByteArray bodyBytes() const { return QByteArray::fromStdString(body.dump()); }
};
