#include "services/node_answer.h"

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
    const QString said = hasText ? QString::fromStdString(message->get<std::string>())
                                 : QString::fromStdString(error.dump());
    return shortened(said, kMaxMessageChars);
}

int errorCode(const Json& error)
{
    const auto code = error.is_object() ? error.find("code") : error.end();
    const bool integer = error.is_object() && code != error.end() && code->is_number_integer();
    return integer ? code->get<int>() : 0;
}

QString logged(const Json& value)
{
    return shortened(QString::fromStdString(value.dump()), kMaxLoggedChars);
}

QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    if (limit > 0 && text.at(limit - 1).isHighSurrogate())
        --limit; // never half a character
    return text.left(limit) + QStringLiteral("… (%1 more characters)").arg(text.size() - limit);
}

} // namespace NodeAnswer
