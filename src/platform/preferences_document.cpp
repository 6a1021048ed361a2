/*
 * Splits the text of a JSON object into its top-level entries, so that a value which will not
 * parse costs only its own entry. Scanner finds where each key and value ends by quotes and
 * brackets alone, and the cut piece then goes to a real JSON parser. A fault between the pieces
 * ends the reading, but the entries gathered up to there are still returned beside the error.
 */
#include "platform/preferences_document.h"

#include "utils/json_bounds.h"
#include "utils/miner_error.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {

// The top-level object counts as one level of the miner's bound.
constexpr int kValueDepth = JsonBounds::kMaxDepth - 1;

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : _text(text) {}

    void skipSpace()
    {
        while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\n' || _text[_at] == '\r' || _text[_at] == '\t'))
            ++_at;
    }
    // Not a plain equality: a text that ends in a backslash inside a string leaves _at one past
    // the size.
    bool atEnd() const { return _at >= _text.size(); }
    // Moves on only when the character matches, so a caller can try '}' and then ',' at the same
    // place.
    bool take(char c)
    {
        skipSpace();
        if (atEnd() || _text[_at] != c)
            return false;
        ++_at;
        return true;
    }
    char peek()
    {
        skipSpace();
        return atEnd() ? '\0' : _text[_at];
    }
    // The text of a string from its opening quote to its closing one, inclusive.
    std::optional<QByteArray> string()
    {
        skipSpace();
        const qsizetype start = _at;
        if (atEnd() || _text[_at] != '"')
            return std::nullopt;
        for (++_at; _at < _text.size(); ++_at) {
            // The escaped character is stepped over unseen, so \" does not end the string.
            if (_text[_at] == '\\')
                ++_at;
            else if (_text[_at] == '"')
                return _text.mid(start, ++_at - start);
        }
        return std::nullopt;
    }
    // The text of one value: up to its matching bracket, or to the next ',' or '}' for a
    // scalar. None when the text ends first.
    std::optional<QByteArray> value()
    {
        skipSpace();
        const qsizetype start = _at;
        // Both bracket kinds share one count; a mismatch such as [1} is cut out whole and left to
        // the parser. In [1,"]"],"b" the comma at depth 1 and the quoted bracket are passed over,
        // and the piece is [1,"]"].
        int depth = 0;
        for (; _at < _text.size(); ++_at) {
            const char c = _text[_at];
            if (c == '"') {
                const qsizetype before = _at;
                if (!string())
                    return std::nullopt;
                // Back onto the closing quote, as the loop's own step, or the ++_at below, moves
                // past it.
                _at -= 1;
                if (depth == 0 && before == start)
                    return _text.mid(start, ++_at - start);
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // This bracket closes the enclosing object, so it stays unread for the caller.
                if (depth == 0)
                    return _text.mid(start, _at - start);
                if (--depth == 0)
                    return _text.mid(start, ++_at - start);
            } else if (c == ',' && depth == 0) {
                return _text.mid(start, _at - start);
            }
        }
        return depth == 0 && _at > start ? std::optional(_text.mid(start, _at - start)) : std::nullopt;
    }
    qsizetype position() const { return _at; }

private:
    // Not a copy: the text must outlive the scanner.
    const QByteArray& _text;
    qsizetype _at = 0;
};

// Decoded by the parser, so a key spelled with escapes gives the same name as its plain form.
std::optional<QString> keyOf(const QByteArray& quoted)
{
    try {
        return QString::fromStdString(nlohmann::json::parse(quoted.cbegin(), quoted.cend()).get<std::string>());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

namespace PreferencesDocument {

Read read(const QByteArray& text)
{
    Read result;
    Scanner scanner(text);
    // Replaces an error noted earlier for a single value.
    const auto stop = [&](const QString& why) {
        result.error = why;
        return result;
    };
    if (!scanner.take('{'))
        return stop(QStringLiteral("it is not a JSON object"));
    if (scanner.take('}'))
        return scanner.peek() == '\0' ? result : stop(QStringLiteral("text follows the document's end"));
    // Each turn must start with a key, so {"a":1,} stops here at its closing brace.
    for (;;) {
        const std::optional<QByteArray> quoted = scanner.string();
        const std::optional<QString> key = quoted ? keyOf(*quoted) : std::nullopt;
        if (!key || !scanner.take(':'))
            return stop(QStringLiteral("it breaks off or is not JSON at byte %1").arg(scanner.position()));
        const std::optional<QByteArray> value = scanner.value();
        if (!value)
            return stop(QStringLiteral("it breaks off inside the value of \"%1\" (truncated?)").arg(*key));
        try {
            const auto parsed = JsonBounds::parse(*value, std::numeric_limits<qsizetype>::max(), kValueDepth);
            result.entries.insert(*key, QByteArray::fromStdString(parsed.dump()));
        } catch (const std::exception& e) {
            // The scanner already stands past this value, so the loop goes on; each failure is
            // counted, but the first message is kept.
            ++result.unreadable;
            if (!result.error)
                result.error = QStringLiteral("the value of \"%1\" cannot be read: %2").arg(*key, QString::fromUtf8(e.what()));
        }
        if (scanner.take('}'))
            break;
        if (!scanner.take(','))
            return stop(QStringLiteral("it breaks off or is not JSON at byte %1").arg(scanner.position()));
    }
    if (scanner.peek() != '\0')
        return stop(QStringLiteral("text follows the document's end"));
    return result;
}

} // namespace PreferencesDocument
