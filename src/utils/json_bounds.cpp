#include "utils/json_bounds.h"

#include "utils/miner_error.h"

namespace JsonBounds {

nlohmann::ordered_json parse(const QByteArray& text, qsizetype maxBytes, int maxDepth)
{
    if (text.size() > maxBytes)
        throw MinerError(QStringLiteral("JSON text of %1 bytes is over the limit of %2").arg(text.size()).arg(maxBytes));
    int depth = 0;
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
            if (++depth > maxDepth)
                throw MinerError(QStringLiteral("JSON nested deeper than %1 levels").arg(maxDepth));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        return nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception& e) {
        throw MinerError(QStringLiteral("Not valid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace JsonBounds
