#include "utils/json_bounds.h"

#include "utils/miner_error.h"

#include <algorithm>

namespace {

// Follows JSON text one character at a time: whether the character is part of a string
// (its quotes included), where brackets and commas do not count.
class StringTracker {
public:
    bool inString(char c)
    {
        if (!_inString) {
            _inString = c == '"';
            return _inString;
        }
        if (_escaped)
            _escaped = false;
        else if (c == '\\')
            _escaped = true;
        else if (c == '"')
            _inString = false;
        return true;
    }
    bool inString() const { return _inString; }

private:
    bool _inString = false;
    bool _escaped = false;
};

} // namespace

namespace JsonBounds {

Elements arrayElements(const QByteArray& text)
{
    Elements found;
    const qsizetype open = text.indexOf('[');
    if (open < 0 || !text.left(open).trimmed().isEmpty())
        return found;
    StringTracker strings;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype at = start; at < text.size(); ++at) {
        const char c = text[at];
        if (strings.inString(c))
            continue;
        if (c == '[' || c == '{') {
            ++depth;
        } else if (depth > 0 && (c == ']' || c == '}')) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ']')) {
            const QByteArray element = text.mid(start, at - start).trimmed();
            if (c == ',' || !element.isEmpty())
                found.texts.append(element);
            start = at + 1;
            if (c == ']') {
                found.whole = true;
                return found;
            }
        }
    }
    // Cut short right after an element, or inside one that is not closed yet.
    const QByteArray last = text.mid(start).trimmed();
    if (depth == 0 && !strings.inString() && !last.isEmpty())
        found.texts.append(last);
    return found;
}

int nestingDepth(const QByteArray& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    StringTracker strings;
    for (const char c : text) {
        if (strings.inString(c))
            continue;
        if (c == '[' || c == '{') {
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
