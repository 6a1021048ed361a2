#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The profiles the node knows: a JSON object keyed by profile ID whose values are the
// records "getprofile" answers with, passed through unchanged so a test can feed the
// client any shape it wants to see handled.
class ProfileBook {
public:
    ProfileBook() = default;
    // An empty path gives a book without profiles. Throws MinerError when the file
    // cannot be read or is not an object of objects.
    static ProfileBook load(const QString& path);

    std::optional<nlohmann::ordered_json> find(const QString& profileId) const;

private:
    nlohmann::ordered_json _profiles = nlohmann::ordered_json::object();
};
