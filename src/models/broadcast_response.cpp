#include "models/broadcast_response.h"

#include "utils/miner_error.h"

BroadcastResponse BroadcastResponse::fromJson(const nlohmann::ordered_json& response)
{
    const auto result = response.find("result");
    if (result == response.end() || !result->is_object())
        throw MinerError(QStringLiteral("\"result\" is not an object"));
    const auto hash = result->find("hash");
    if (hash == result->end() || !hash->is_string())
        throw MinerError(QStringLiteral("\"result\".\"hash\" is not a string"));
    return {QString::fromStdString(hash->get<std::string>())};
}
