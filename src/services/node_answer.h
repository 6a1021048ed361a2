#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string_view>

// What the node's HTTP answer means, decided without trusting it: its size and depth
// are checked before it is decoded (JsonBounds), and each way it can be unusable has
// a sentence a user can act on.
namespace NodeAnswer {

using Json = nlohmann::ordered_json;

// A node's own words are kept to this many characters wherever they are stored or
// shown (a record, a line, a message), and to kMaxLoggedChars in the log: a node may
// answer with megabytes of them.
constexpr qsizetype kMaxMessageChars = 1000;
constexpr qsizetype kMaxLoggedChars = 64 * 1024;

// The decoded body of an answer. Fails (MinerError) past the JSON bounds, and for a
// body that is not JSON with "The node answered HTTP {status} with {content type},
// not JSON" (or the refusal below for 401 and 403).
Json decode(int status, const QString& contentType, const QByteArray& body);

// Fails (MinerError) for 401 and 403 with "The node refused the user name or password
// (HTTP {status})", and for any other status but 200 (not when `method` is empty): with
// the node's own message when the answer carries a JSON-RPC error (NodeRefusal, "The
// node could not execute {method}: {message} (HTTP {status})"), else with "Failed to
// execute {method}: {status}".
void checkStatus(int status, const QString& method, const Json& decoded = nullptr);

// The node's own words in a JSON-RPC "error" value: its "message" text, or else the
// value as JSON; at most kMaxMessageChars of them.
QString errorMessage(const Json& error);
// The error's "code" when it is an integer, else 0.
int errorCode(const Json& error);
// A value from the node as JSON for the log, at most kMaxLoggedChars of it.
QString logged(const Json& value);

// At most `limit` characters of a logged text, with how much was left out.
QString shortened(const QString& text, qsizetype limit = 300);
// The same of UTF-8 text, of which no more is decoded than the limit needs: a node's
// answer may hold megabytes.
QString shortenedUtf8(std::string_view utf8, qsizetype limit = 300);

} // namespace NodeAnswer
