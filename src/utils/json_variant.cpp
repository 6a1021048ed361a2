/*
 * Copies a JSON tree into Qt variants, recursing once per nesting level, so the input's depth
 * should already be bounded.
 */
#include "utils/json_variant.h"

QVariant jsonToVariant(const nlohmann::ordered_json& json)
{
    switch (json.type()) {
    case nlohmann::ordered_json::value_t::object: {
        // QVariantMap sorts by key, so the order kept by ordered_json is lost here.
        QVariantMap map;
        for (const auto& [key, value] : json.items())
            map.insert(QString::fromStdString(key), jsonToVariant(value));
        return map;
    }
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& value : json)
            list.append(jsonToVariant(value));
        return list;
    }
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case nlohmann::ordered_json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return qint64(json.get<std::int64_t>());
    // Kept unsigned so that values above the qint64 maximum survive.
    case nlohmann::ordered_json::value_t::number_unsigned:
        return quint64(json.get<std::uint64_t>());
    case nlohmann::ordered_json::value_t::number_float:
        return json.get<double>();
    // Null ends up here and becomes an invalid QVariant.
    default:
        return QVariant();
    }
}
