#include "models/job_outcome.h"

#include <nlohmann/json.hpp>

#include <array>

namespace {

constexpr std::array kKinds{JobOutcome::Kind::Accepted, JobOutcome::Kind::BroadcastFailed,
                            JobOutcome::Kind::Unconfirmed, JobOutcome::Kind::NoSolution, JobOutcome::Kind::Failed,
                            JobOutcome::Kind::Stopped};

std::string textOf(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

QString JobOutcome::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Accepted:
        return QStringLiteral("accepted");
    case Kind::BroadcastFailed:
        return QStringLiteral("broadcastFailed");
    case Kind::Unconfirmed:
        return QStringLiteral("unconfirmed");
    case Kind::NoSolution:
        return QStringLiteral("noSolution");
    case Kind::Stopped:
        return QStringLiteral("stopped");
    case Kind::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QByteArray JobOutcome::listText(const QList<JobOutcome>& outcomes)
{
    nlohmann::json list = nlohmann::json::array();
    for (const JobOutcome& o : outcomes) {
        nlohmann::json line{{"jobId", o.jobId.toStdString()},
                            {"kind", nameOf(o.kind).toStdString()},
                            {"detail", o.detail.toStdString()},
                            {"at", o.at.toString(Qt::ISODateWithMs).toStdString()}};
        if (o.nonce)
            line["nonce"] = *o.nonce;
        list.push_back(std::move(line));
    }
    return QByteArray::fromStdString(list.dump());
}

QList<JobOutcome> JobOutcome::listFromText(const QString& text)
{
    const auto list = nlohmann::json::parse(text.toStdString(), nullptr, false);
    QList<JobOutcome> outcomes;
    if (!list.is_array())
        return outcomes;
    for (const auto& entry : list) {
        if (!entry.is_object())
            continue;
        const QString kind = QString::fromStdString(textOf(entry, "kind"));
        const auto known = std::find_if(kKinds.cbegin(), kKinds.cend(), [&](Kind k) { return nameOf(k) == kind; });
        const QString jobId = QString::fromStdString(textOf(entry, "jobId"));
        const QDateTime at = QDateTime::fromString(QString::fromStdString(textOf(entry, "at")), Qt::ISODateWithMs);
        if (known == kKinds.cend() || jobId.isEmpty() || !at.isValid())
            continue;
        const auto nonce = entry.find("nonce");
        outcomes.append({jobId, *known, QString::fromStdString(textOf(entry, "detail")), at,
                         nonce != entry.end() && nonce->is_number_integer() ? std::optional(nonce->get<qint64>())
                                                                            : std::nullopt});
    }
    return outcomes;
}
