#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A profile that another owns, as the node reports it.
struct OwnedProfile {
    QString id;
    qint64 rps = 0;
    qint64 height = 0;
    qint64 balance = 0;
    bool isDomain = false;
    qint64 generatedRPs = 0;
    qint64 ownedProfilesCount = 0;
    std::optional<QString> ownerId{};

    // Strict types; members read but not kept are type-checked all the same.
    static OwnedProfile fromJson(const nlohmann::ordered_json& map);
    bool operator==(const OwnedProfile&) const = default;
};

// The node's record of one profile ("getprofile").
struct ProfileInfo {
    qint64 rps = 0;
    qint64 balance = 0;
    qint64 height = 0;
    qint64 generatedRPs = 0;
    qint64 ownedProfilesCount = 0; // "ownedProfilesCount", else "ownedProfilesNo"
    std::optional<QString> ownerId{}; // "ownerId", else "owner"
    bool isDomain = false;
    QList<OwnedProfile> ownedProfiles{};
    // False when the node answered that it does not know the profile ID; the figures
    // are then empty.
    bool isRegistered = true;

    static ProfileInfo fromJson(const nlohmann::ordered_json& map);
    static ProfileInfo empty() { return {}; }
    static ProfileInfo unregistered() { return {.isRegistered = false}; }
    bool operator==(const ProfileInfo&) const = default;
};
