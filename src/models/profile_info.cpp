/*
 * Decodes the node's profile JSON into records, reading each member through JsonFields. Nothing
 * here catches a failure, so one bad entry among the owned profiles rejects the whole profile
 * around it. Both readers share the helpers for members that go by two names and for those checked
 * but not kept.
 */
#include "models/profile_info.h"

#include "utils/json_fields.h"
#include "utils/miner_error.h"

namespace {

// Read only so that a wrong type rejects the record; the values are not kept.
void checkTexts(const JsonFields& fields, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        fields.text(key);
}

void checkFlags(const JsonFields& fields, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        fields.flag(key);
}

qint64 ownedCount(const JsonFields& fields)
{
    // The second name is read only when the first is not found.
    return fields.find("ownedProfilesCount") ? fields.integer("ownedProfilesCount") : fields.integer("ownedProfilesNo");
}

std::optional<QString> owner(const JsonFields& fields)
{
    return fields.find("ownerId") ? fields.text("ownerId") : fields.text("owner");
}

} // namespace

OwnedProfile OwnedProfile::fromJson(const nlohmann::ordered_json& map)
{
    // An array element can be any JSON value, so its shape is checked before members are looked up
    // by name.
    if (!map.is_object())
        throw MinerError(QStringLiteral("Profile: an owned profile must be an object"));
    const JsonFields fields(map, QStringLiteral("Profile"));
    // A profile without an id gets an empty one instead of being rejected.
    OwnedProfile profile{.id = fields.text("id").value_or(QString())};
    // "owner" is checked here because owner() does not look at it when "ownerId" is found.
    checkTexts(fields, {"creator", "owner", "name", "link"});
    profile.rps = fields.integer("rps");
    profile.height = fields.integer("height");
    profile.balance = fields.integer("balance");
    checkFlags(fields, {"isCandidate", "isBanned"});
    profile.isDomain = fields.flag("isDomain");
    profile.generatedRPs = fields.integer("generatedRPs");
    profile.ownedProfilesCount = ownedCount(fields);
    profile.ownerId = owner(fields);
    return profile;
}

ProfileInfo ProfileInfo::fromJson(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        throw MinerError(QStringLiteral("Profile: must be an object"));
    const JsonFields fields(map, QStringLiteral("Profile"));
    // Nothing below sets isRegistered, so a decoded record counts as registered.
    ProfileInfo info;
    if (const JsonFields::Json* owned = fields.find("ownedProfiles")) {
        if (!owned->is_array())
            fields.fail("ownedProfiles", QStringLiteral("must be an array"));
        for (const JsonFields::Json& element : *owned)
            info.ownedProfiles.append(OwnedProfile::fromJson(element));
    }
    info.rps = fields.integer("rps");
    info.balance = fields.integer("balance");
    checkTexts(fields, {"name", "link"});
    checkFlags(fields, {"isRented", "isCandidate", "isBanned"});
    info.height = fields.integer("height");
    info.generatedRPs = fields.integer("generatedRPs");
    // Taken from its own member and not compared with the length of ownedProfiles.
    info.ownedProfilesCount = ownedCount(fields);
    info.ownerId = owner(fields);
    info.isDomain = fields.flag("isDomain");
    return info;
}
