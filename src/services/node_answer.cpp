#include "services/node_answer.h"

#include <algorithm>

#include "services/node_service.h"
#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"

namespace NodeAnswer {

namespace {
bool refusedCredentials(int status)
{
    return status == 401 || status == 403;
}

// Where a text longer than `limit` is cut: never inside a character.
qsizetype cutAt(const QString& text, qsizetype limit)
{
    return limit > 0 && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}
} // namespace

Json decode(int status, const QString& contentType, const QByteArray& body)
{
    JsonBounds::checkWire(body, QStringLiteral("The node's answer"));
    Json decoded = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!decoded.is_discarded())
        return decoded;
    checkStatus(status, QString()); // a refusal says so, whatever page came with it
    const QString type = contentType.isEmpty() ? QStringLiteral("no content type") : shortened(contentType, 100);
    throw MinerError(QStringLiteral("The node answered HTTP %1 with %2, not JSON").arg(status).arg(type));
}

void checkStatus(int status, const QString& method, const Json& decoded)
{
    if (refusedCredentials(status))
        throw MinerError(QStringLiteral("The node refused the user name or password (HTTP %1)").arg(status));
    if (status == 200 || method.isEmpty())
        return;
    const auto error = decoded.is_object() ? decoded.find("error") : decoded.end();
    if (decoded.is_object() && error != decoded.end() && !error->is_null()) {
        logLine(QStringLiteral("❌ Error from node: %1").arg(logged(*error)));
        throw NodeRefusal(errorCode(*error), QStringLiteral("The node could not execute %1: %2 (HTTP %3)")
                                                 .arg(method, errorMessage(*error))
                                                 .arg(status));
    }
    throw MinerError(QStringLiteral("Failed to execute %1: %2").arg(method).arg(status));
}

QString errorMessage(const Json& error)
{
    const auto message = error.is_object() ? error.find("message") : error.end();
    const bool hasText = error.is_object() && message != error.end() && message->is_string();
    return hasText ? shortenedUtf8(message->get_ref<const std::string&>(), kMaxMessageChars)
                   : shortenedUtf8(error.dump(), kMaxMessageChars);
}

int errorCode(const Json& error)
{
    const auto code = error.is_object() ? error.find("code") : error.end();
    const bool integer = error.is_object() && code != error.end() && code->is_number_integer();
    return integer ? code->get<int>() : 0;
}

QString logged(const Json& value)
{
    return shortenedUtf8(value.dump(), kMaxLoggedChars);
}

QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(cutAt(text, limit)) + QStringLiteral("… (%1 more characters)").arg(text.size() - cutAt(text, limit));
}

QString shortenedUtf8(std::string_view utf8, qsizetype limit)
{
    // A character takes at most 4 bytes: this many hold more than `limit` of them.
    size_t head = std::min(utf8.size(), size_t(limit + 1) * 4);
    while (head > 0 && head < utf8.size() && (static_cast<unsigned char>(utf8[head]) & 0xC0) == 0x80)
        --head; // whole characters only
    const QString decoded = QString::fromUtf8(utf8.data(), qsizetype(head));
    if (head == utf8.size() || decoded.size() <= limit) // all of it, or bytes that are no UTF-8
        return shortened(head == utf8.size() ? decoded : QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), limit);
    qsizetype rest = 0; // UTF-16 units past the head, counted without decoding them
    for (const char c : utf8.substr(head)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            rest += byte >= 0xF0 ? 2 : 1;
    }
    const qsizetype kept = cutAt(decoded, limit);
    return decoded.left(kept) + QStringLiteral("… (%1 more characters)").arg(decoded.size() - kept + rest);
}

} // namespace NodeAnswer
