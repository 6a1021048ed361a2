#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

// A JSON value as Qt's variant types (objects become QVariantMap, arrays QVariantList,
// null an invalid QVariant), for messages that carry a record's JSON form.
QVariant jsonToVariant(const nlohmann::ordered_json& json);
