#pragma once

#include "utils/local_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

// The node's chain statistics ("getgeneralstats"), and the coin reward efficiency the
// create dialog shows from its supply. `lastUpdated` is always when the record was
// made, however it was made.
struct BlockchainStats {
    // 138,600,000 coins: what the record uses when the node reports no usable supply.
    static constexpr qint64 kDefaultSupply = 13'860'000'000'000'000;
    static constexpr qint64 kSatoshisPerCoin = 100'000'000;
    static constexpr qint64 kCoinCap = 210'000'000;

    qint64 activeProfiles = 0;
    qint64 activeNodes = 0;
    double transactionsPerSecond = 0.0;
    qint64 blockchainAgeSeconds = 0;
    double blockchainAgeDays = 0.0;
    qint64 currentHeight = 0;
    qint64 currentTime = 0;
    qint64 genesisTime = 0;
    qint64 currentSupply = 0;
    LocalDateTime lastUpdated = LocalDateTime::now();

    // Strict about the integers (5.0 is not one) and the two reals; lenient about the
    // supply (digits in a string, a real cut to its integer part, else the default).
    static BlockchainStats fromJson(const nlohmann::ordered_json& map);
    static BlockchainStats empty();
    // The keys in order, "last_updated" as milliseconds since the epoch.
    nlohmann::ordered_json toJson() const;

    // Older than 5 whole minutes; a clock that went back is never stale.
    bool isStale() const { return isStaleAt(LocalDateTime::now()); }
    bool isStaleAt(LocalDateTime now) const;
    // 1 − supply / cap, within 0 … 1; logs how it got there.
    double coinRewardEfficiency() const;
    // "34.00%"
    QString formattedCoinRewardEfficiency() const;
    QString toString() const;
};
