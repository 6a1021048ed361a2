#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Typed reads of one JSON object's fields. Absent and null read as "not given";
// a field of the wrong type throws a MinerError naming the record and the key.
class JsonFields
{
public:
    using Json = nlohmann::ordered_json;

    JsonFields(const Json& map, QString record);

    const Json* find(const char* key) const;
    std::optional<QString> text(const char* key) const;
    QString requiredText(const char* key) const;
    bool flag(const char* key) const;
    qint64 integer(const char* key) const;
    double real(const char* key) const;

    [[noreturn]] void fail(const char* key, const QString& problem) const;

private:
    const Json& _map;
    QString _record;
};
