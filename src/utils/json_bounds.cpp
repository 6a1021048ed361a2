#include "utils/json_bounds.h"

#include "utils/miner_error.h"

#include <algorithm>

namespace JsonBounds {

int nestingDepth(const QByteArray& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

nlohmann::ordered_json parse(const QByteArray& text, qsizetype maxBytes, int maxDepth)
{
    if (text.size() > maxBytes)
        throw MinerError(QStringLiteral("JSON text of %1 bytes is over the limit of %2").arg(text.size()).arg(maxBytes));
    if (nestingDepth(text, maxDepth) > maxDepth)
        throw MinerError(QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth));
    try {
        return nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception& e) {
        throw MinerError(QStringLiteral("Not valid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

void checkWire(const QByteArray& text, const QString& what)
{
    if (text.size() > kMaxBytes)
        throw MinerError(QStringLiteral("%1 is too large (%2 bytes, at most %3 MB)")
                             .arg(what)
                             .arg(text.size())
                             .arg(kMaxBytes / (1024 * 1024)));
    if (nestingDepth(text, kMaxWireDepth) > kMaxWireDepth)
        throw MinerError(QStringLiteral("%1 is too deeply nested (more than %2 levels)").arg(what).arg(kMaxWireDepth));
}

} // namespace JsonBounds
