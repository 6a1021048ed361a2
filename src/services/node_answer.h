#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// What the node's HTTP answer means, decided without trusting it: its size and depth
// are checked before it is decoded (JsonBounds), and each way it can be unusable has
// a sentence a user can act on.
namespace NodeAnswer {

using Json = nlohmann::ordered_json;

// The decoded body of an answer. Fails (MinerError) past the JSON bounds, and for a
// body that is not JSON with "The node answered HTTP {status} with {content type},
// not JSON" (or the refusal below for 401 and 403).
Json decode(int status, const QString& contentType, const QByteArray& body);

// Fails (MinerError) for 401 and 403 with "The node refused the user name or password
// (HTTP {status})", and for any other status but 200 with "Failed to execute {method}:
// {status}" (not when `method` is empty).
void checkStatus(int status, const QString& method);

// At most `limit` characters of a logged text, with how much was left out.
QString shortened(const QString& text, qsizetype limit = 300);

} // namespace NodeAnswer
