#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// The request envelope {"method", "params", "id"} of a POST body.
struct RpcEnvelope {
    QString method;
    nlohmann::ordered_json params = nlohmann::ordered_json::array();

    // Throws RpcError (ParseError or InvalidRequest) when the body is not an envelope.
    static RpcEnvelope parse(const QByteArray& body);
};
