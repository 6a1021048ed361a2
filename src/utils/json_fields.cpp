/*
 * Reads fields of one JSON object by type, with every lookup going through find, which folds null
 * into absent. Optional reads then fall back to an empty optional, false or zero, and a wrong type
 * ends in fail.
 */
#include "utils/json_fields.h"

#include "utils/miner_error.h"

#include <limits>

// The map is held by reference, so it must outlive this reader; the record name is used only in
// error messages.
JsonFields::JsonFields(const Json& map, QString record)
    : _map(map)
    , _record(std::move(record))
{
}

const JsonFields::Json* JsonFields::find(const char* key) const
{
    const auto it = _map.find(key);
    return it == _map.end() || it->is_null() ? nullptr : &*it;
}

std::optional<QString> JsonFields::text(const char* key) const
{
    const Json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, QStringLiteral("must be a string"));
    return QString::fromStdString(value->get<std::string>());
}

QString JsonFields::requiredText(const char* key) const
{
    const std::optional<QString> value = text(key);
    // Null counts as missing too, but an empty string is accepted.
    if (!value)
        fail(key, QStringLiteral("is missing"));
    return *value;
}

bool JsonFields::flag(const char* key) const
{
    const Json* value = find(key);
    if (value && !value->is_boolean())
        fail(key, QStringLiteral("must be a boolean"));
    return value && value->get<bool>();
}

qint64 JsonFields::integer(const char* key) const
{
    const Json* value = find(key);
    if (!value)
        return 0;
    // The parser keeps non-negative integers unsigned; past qint64 they would wrap.
    const bool tooLarge = value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max());
    // A float is refused even when whole, such as 3.0. A missing field gave 0 above, so callers
    // cannot tell it from a written 0.
    if (!value->is_number_integer() || tooLarge)
        fail(key, QStringLiteral("must be an integer"));
    return value->get<qint64>();
}

double JsonFields::real(const char* key) const
{
    const Json* value = find(key);
    // Integers count as numbers here, so 3 reads as 3.0.
    if (value && !value->is_number())
        fail(key, QStringLiteral("must be a number"));
    return value ? value->get<double>() : 0.0;
}

void JsonFields::fail(const char* key, const QString& problem) const
{
    throw MinerError(QStringLiteral("%1: \"%2\" %3").arg(_record, QLatin1String(key), problem));
}
