#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// What the node answers to an accepted ticket: the hash it recorded.
struct BroadcastResponse {
    QString hash;

    // From the whole answer object: "result" must be an object with a string "hash";
    // anything else throws MinerError naming what was wrong.
    static BroadcastResponse fromJson(const nlohmann::ordered_json& response);
};
