/*
 * Reads a JSON file of profiles into memory and looks records up by ID. load() checks every record
 * before storing any, so find() can hand out a copy without checking its shape again.
 */
#include "profile_book.h"

#include "utils/miner_error.h"

#include <QFile>

using nlohmann::ordered_json;

ProfileBook ProfileBook::load(const QString& path)
{
    ProfileBook book;
    if (path.isEmpty())
        return book;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MinerError(QStringLiteral("Cannot read profiles file %1: %2")
                             .arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    // With exceptions turned off, malformed or empty text gives a discarded value. That is not an
    // object either, so the next check refuses both cases.
    const ordered_json json = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object())
        throw MinerError(QStringLiteral("Profiles file %1 is not a JSON object").arg(path));
    for (const auto& [id, record] : json.items()) {
        if (!record.is_object())
            throw MinerError(QStringLiteral("Profiles file %1: the record of %2 is not an object")
                                 .arg(path, QString::fromStdString(id)));
    }
    book._profiles = json;
    return book;
}

std::optional<ordered_json> ProfileBook::find(const QString& profileId) const
{
    const auto record = _profiles.find(profileId.toStdString());
    if (record == _profiles.end())
        return std::nullopt;
    return *record;
}
