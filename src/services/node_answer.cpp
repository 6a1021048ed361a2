#include "services/node_answer.h"

#include "utils/json_bounds.h"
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
    const QString type = contentType.isEmpty() ? QStringLiteral("no content type") : contentType;
    throw MinerError(QStringLiteral("The node answered HTTP %1 with %2, not JSON").arg(status).arg(type));
}

void checkStatus(int status, const QString& method)
{
    if (refusedCredentials(status))
        throw MinerError(QStringLiteral("The node refused the user name or password (HTTP %1)").arg(status));
    if (status != 200 && !method.isEmpty())
        throw MinerError(QStringLiteral("Failed to execute %1: %2").arg(method).arg(status));
}

QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("… (%1 more characters)").arg(text.size() - limit);
}

} // namespace NodeAnswer
