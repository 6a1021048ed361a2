#include "services/node_service.h"

#include "models/blockchain_stats.h"
#include "models/node_settings.h"
#include "services/node_answer.h"
#include "utils/json_bounds.h"
#include "platform/http_client.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace {

// The platform's own failures (connection refused, TLS, ...) keep their own text.
class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString headersText(const NodeService::Headers& headers)
{
    QStringList pairs;
    for (const auto& [name, value] : headers) {
        const bool secret = name.compare(u"Authorization", Qt::CaseInsensitive) == 0;
        pairs << name + QStringLiteral(": ") + (secret ? QStringLiteral("[REDACTED]") : value);
    }
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

QString paramsText(const NodeService::Json& params)
{
    QStringList items;
    for (const auto& p : params)
        items << QString::fromStdString(p.is_string() ? p.get<std::string>() : p.dump());
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

QUrl nodeUrl(const NodeSettings& settings)
{
    QUrl url;
    url.setScheme(settings.scheme());
    url.setHost(settings.host, QUrl::StrictMode);
    url.setPort(settings.port);
    url.setPath(QStringLiteral("/"));
    if (settings.host.isEmpty() || !url.isValid() || settings.port < 1 || settings.port > 65535)
        throw MinerError(QStringLiteral("Invalid node address: host \"%1\", port %2")
                             .arg(settings.host)
                             .arg(settings.port));
    return url;
}

NodeService::Headers requestHeaders(const NodeSettings& settings)
{
    NodeService::Headers headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    if (!settings.username.isEmpty()) {
        const QByteArray credentials = (settings.username + u':' + settings.password).toUtf8();
        headers.append({QStringLiteral("Authorization"),
                        QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64())});
    }
    return headers;
}

NodeService::Headers responseHeaders(const HttpResponse& response)
{
    NodeService::Headers headers;
    for (const auto& [name, value] : response.headers)
        headers.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    return headers;
}

// The node's verdict on a broadcast ticket: its error, or the hash it recorded.
BroadcastResponse broadcastOutcome(const NodeService::Json& response)
{
    const auto error = response.find("error");
    if (error != response.end() && !error->is_null()) {
        logLine(QStringLiteral("❌ Error from node: %1").arg(NodeAnswer::logged(*error)));
        // Its own words, not its JSON: {"code": -27, "message": "…"}.
        const int number = NodeAnswer::errorCode(*error);
        throw NodeRefusal(number, QStringLiteral("The node refused the ticket: %1%2")
                                      .arg(NodeAnswer::errorMessage(*error),
                                           number ? QStringLiteral(" (code %1)").arg(number) : QString()));
    }
    try {
        return BroadcastResponse::fromJson(response);
    } catch (const MinerError& e) {
        logLine(QStringLiteral("❌ Error parsing broadcast response:"));
        logLine(QStringLiteral("  Error: %1").arg(e.message()));
        logLine(QStringLiteral("  Response data: %1").arg(NodeAnswer::logged(response)));
        throw MinerError(QStringLiteral("Failed to parse broadcast response: %1").arg(e.message()));
    }
}

// Why the exchange failed, as a sentence that names the node. A late or oversized
// answer is the miner's own verdict (MinerError); the others are the connection's.
[[noreturn]] void throwFailure(const HttpFailure& failure, const QString& where, std::chrono::milliseconds timeout)
{
    switch (failure.kind()) {
    case HttpFailure::Kind::TooLarge:
        throw MinerError(QStringLiteral("The node's answer is too large (more than %1 MB)")
                             .arg(JsonBounds::kMaxBytes / (1024 * 1024)));
    case HttpFailure::Kind::TimedOut:
        throw MinerError(QStringLiteral("The node at %1 did not answer within %2 seconds")
                             .arg(where)
                             .arg(timeout.count() / 1000.0));
    case HttpFailure::Kind::Refused:
        throw NetworkError(QStringLiteral("The node at %1 refused the connection").arg(where).toStdString());
    case HttpFailure::Kind::HostNotFound:
        throw NetworkError(QStringLiteral("The node's host in %1 was not found").arg(where).toStdString());
    case HttpFailure::Kind::ClosedEarly:
        throw NetworkError(
            QStringLiteral("The node at %1 closed the connection before answering").arg(where).toStdString());
    case HttpFailure::Kind::PlainHttp:
        throw NetworkError(
            QStringLiteral("The node at %1 answered in plain HTTP: turn off Use SSL").arg(where).toStdString());
    case HttpFailure::Kind::Tls:
        throw NetworkError(
            QStringLiteral("The secure connection to %1 failed: %2").arg(where, failure.detail()).toStdString());
    case HttpFailure::Kind::Malformed:
    case HttpFailure::Kind::Other:
        break;
    }
    throw NetworkError(QStringLiteral("Could not reach the node at %1: %2").arg(where, failure.detail()).toStdString());
}

QCoro::Task<HttpResponse> post(HttpRequest request, QString where, std::chrono::milliseconds timeout)
{
    try {
        auto exchange = HttpClient::post(std::move(request));
        HttpResponse response = co_await std::move(exchange);
        co_return response;
    } catch (const HttpFailure& failure) {
        throwFailure(failure, where, timeout);
    }
}

// An answer with an error fails with the node's own message (or the error as JSON).
void throwNodeError(const NodeService::Json& response)
{
    const auto error = response.find("error");
    if (error != response.end() && !error->is_null())
        throw MinerError(NodeAnswer::errorMessage(*error));
}

} // namespace

NodeService::NodeService(std::chrono::milliseconds timeout) : _timeout(timeout) {}

QCoro::Task<NodeService::Json> NodeService::makeRpcRequest(QString method, Json params)
{
    const NodeSettings settings = co_await NodeSettings::load();
    auto request = makeRpcRequestWith(settings, method, params);
    co_return co_await std::move(request);
}

QCoro::Task<NodeService::Json> NodeService::makeRpcRequestWith(NodeSettings settings, QString method, Json params)
{
    const Headers headers = requestHeaders(settings);
    QList<QPair<QByteArray, QByteArray>> rawHeaders;
    for (const auto& [name, value] : headers)
        rawHeaders.append({name.toUtf8(), value.toUtf8()});
    const Json body = {{"method", method.toStdString()}, {"params", params}, {"id", 1}};
    HttpRequest request{.url = nodeUrl(settings),
                        .headers = rawHeaders,
                        .body = QByteArray::fromStdString(body.dump()),
                        .timeout = _timeout,
                        .maxBodyBytes = JsonBounds::kMaxBytes};

    try {
        _logRequest(method, params, headers);
        const QString where = QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
        auto exchange = post(std::move(request), where, _timeout);
        const HttpResponse response = co_await std::move(exchange);
        const QString contentType = QString::fromLatin1(response.header("Content-Type"));
        const Json decoded = NodeAnswer::decode(response.status, contentType, response.body);
        _logResponse(response.status, responseHeaders(response), decoded);
        NodeAnswer::checkStatus(response.status, method, decoded);
        if (!decoded.is_object())
            throw MinerError(QStringLiteral("The answer to %1 is not a JSON object").arg(method));
        co_return decoded;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error in %1: %2").arg(method, errorText(e)));
        throw;
    }
}

void NodeService::_logRequest(const QString& method, const Json& params, const Headers& headers) const
{
    logLine(QStringLiteral("🌐 Sending RPC request:"));
    logLine(QStringLiteral("  Method: %1").arg(method));
    logLine(QStringLiteral("  Params: %1").arg(paramsText(params)));
    logLine(QStringLiteral("  Headers: %1").arg(headersText(headers)));
}

void NodeService::_logResponse(int status, const Headers& headers, const Json& decoded) const
{
    logLine(QStringLiteral("📥 Received response:"));
    logLine(QStringLiteral("  Status code: %1").arg(status));
    logLine(QStringLiteral("  Headers: %1").arg(headersText(headers)));
    // A long answer would flood the log: its start tells what it was.
    logLine(QStringLiteral("  Body: %1").arg(NodeAnswer::shortenedUtf8(decoded.dump(2))));
}

QCoro::Task<BroadcastResponse> NodeService::broadcastRawSupportTicket(QString ticketHex)
{
    const NodeSettings settings = co_await NodeSettings::load();
    auto sent = broadcastRawSupportTicketWith(settings, ticketHex);
    co_return co_await std::move(sent);
}

QCoro::Task<BroadcastResponse> NodeService::broadcastRawSupportTicketWith(NodeSettings settings, QString ticketHex)
{
    try {
        logLine(QStringLiteral("🎫 Broadcasting ticket:"));
        logLine(QStringLiteral("  Ticket hex: %1").arg(ticketHex));
        // GCC 12 cannot keep a QStringLiteral temporary alive across co_await.
        const QString method = QStringLiteral("broadcastsupportticket");
        const Json params = Json::array({ticketHex.toStdString()});
        auto request = makeRpcRequestWith(settings, method, params);
        const Json response = co_await std::move(request);
        co_return broadcastOutcome(response);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error in broadcastRawSupportTicket: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<NodeService::Json> NodeService::getSupportableLeader()
{
    try {
        const QString method = QStringLiteral("getsupportableleader");
        const Json params = Json::array();
        const Json response = co_await makeRpcRequest(method, params);
        throwNodeError(response);
        const auto result = response.find("result");
        if (result == response.end() || !result->is_object())
            throw MinerError(QStringLiteral("The supportable leader is not an object"));
        const Json leader = *result;
        co_return leader;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error in getSupportableLeader: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<qint64> NodeService::testConnection(NodeSettings settings)
{
    const QString method = QStringLiteral("getgeneralstats");
    const Json params = Json::array();
    auto request = makeRpcRequestWith(settings, method, params);
    const Json response = co_await std::move(request);
    throwNodeError(response);
    const auto result = response.find("result");
    if (result == response.end() || !result->is_object())
        throw MinerError(QStringLiteral("The node's statistics are not an object"));
    const BlockchainStats stats = BlockchainStats::fromJson(*result);
    co_return stats.currentHeight;
}
