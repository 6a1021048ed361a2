#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// Text from outside (a node's answer, a request to the local node, a file the user
// picks, a stored value) is measured before it is parsed: its size, and how deeply it
// nests, since the parser and the parsed value recurse once per level.
namespace JsonBounds {

constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
constexpr int kMaxDepth = 64;
// Answers and requests on the wire may nest more than the miner's own documents.
constexpr int kMaxWireDepth = 512;

// The deepest nesting of arrays and objects in the text (brackets inside strings do
// not count); stops counting once past `limit`.
int nestingDepth(const QByteArray& text, int limit);

// The elements of a JSON array as texts, as far as the text holds whole ones: for reading
// what comes before the break in an array cut short or broken inside. `whole` tells whether
// the array's end was reached; an element counts when its brackets and strings close, which
// does not make it valid JSON.
struct Elements {
    QList<QByteArray> texts;
    bool whole = false;
};
Elements arrayElements(const QByteArray& text);

// Fails (MinerError) for text over the limits or that is not JSON.
nlohmann::ordered_json parse(const QByteArray& text, qsizetype maxBytes = kMaxBytes, int maxDepth = kMaxDepth);

// Fails (MinerError) when the text is longer than kMaxBytes ("{what} is too large (…
// bytes, at most 4 MB)") or nested deeper than kMaxWireDepth ("{what} is too deeply
// nested (more than 512 levels)").
void checkWire(const QByteArray& text, const QString& what);

} // namespace JsonBounds
