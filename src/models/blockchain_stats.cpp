#include "models/blockchain_stats.h"

#include "utils/json_fields.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

const char* typeName(const Json* value)
{
    return value ? value->type_name() : "null";
}

// Whatever the node sends, a supply comes out: the integer it means, or 0.
qint64 leniently(const Json* value)
{
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max())
            ? 0 : value->get<qint64>();
    if (value->is_number_float()) {
        const double whole = std::trunc(value->get<double>());
        return std::abs(whole) < 9.2e18 ? qint64(whole) : 0;
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value->get<std::string>()).toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

} // namespace

BlockchainStats BlockchainStats::fromJson(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        throw MinerError(QStringLiteral("Blockchain stats must be an object"));
    const JsonFields fields(map, QStringLiteral("Blockchain stats"));
    const Json* raw = fields.find("current_supply");
    logLine(QStringLiteral("Raw current_supply from API: %1 (type: %2)")
                .arg(raw ? QString::fromStdString(raw->dump()) : QStringLiteral("null"), QLatin1String(typeName(raw))));
    qint64 supply = leniently(raw);
    if (supply == 0) {
        logLine(QStringLiteral("Using default current supply for testing: %1 satoshis").arg(kDefaultSupply));
        supply = kDefaultSupply;
    }
    return BlockchainStats{.activeProfiles = fields.integer("active_profiles"),
                           .activeNodes = fields.integer("active_nodes"),
                           .transactionsPerSecond = fields.real("transactions_per_second"),
                           .blockchainAgeSeconds = fields.integer("blockchain_age_seconds"),
                           .blockchainAgeDays = fields.real("blockchain_age_days"),
                           .currentHeight = fields.integer("current_height"),
                           .currentTime = fields.integer("current_time"),
                           .genesisTime = fields.integer("genesis_time"),
                           .currentSupply = supply};
}

BlockchainStats BlockchainStats::empty()
{
    return BlockchainStats{};
}

nlohmann::ordered_json BlockchainStats::toJson() const
{
    Json map = Json::object();
    map["active_profiles"] = activeProfiles;
    map["active_nodes"] = activeNodes;
    map["transactions_per_second"] = transactionsPerSecond;
    map["blockchain_age_seconds"] = blockchainAgeSeconds;
    map["blockchain_age_days"] = blockchainAgeDays;
    map["current_height"] = currentHeight;
    map["current_time"] = currentTime;
    map["genesis_time"] = genesisTime;
    map["current_supply"] = currentSupply;
    const qint64 micros = lastUpdated.microsecondsSinceEpoch();
    map["last_updated"] = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    return map;
}

bool BlockchainStats::isStaleAt(LocalDateTime now) const
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - lastUpdated).count();
    return minutes > 5;
}

double BlockchainStats::coinRewardEfficiency() const
{
    const double supplyCoins = double(currentSupply) / double(kSatoshisPerCoin);
    const double value = 1.0 - supplyCoins / double(kCoinCap);
    logLine(QStringLiteral("Calculating coin reward efficiency:"));
    logLine(QStringLiteral("Current supply in satoshis: %1").arg(currentSupply));
    logLine(QStringLiteral("Current supply in ZORC: %1").arg(realText(supplyCoins)));
    logLine(QStringLiteral("Formula: 1 - (%1 / %2) = %3").arg(realText(supplyCoins)).arg(kCoinCap).arg(realText(value)));
    return std::clamp(value, 0.0, 1.0);
}

QString BlockchainStats::formattedCoinRewardEfficiency() const
{
    return QString::number(coinRewardEfficiency() * 100, 'f', 2) + u'%';
}

QString BlockchainStats::toString() const
{
    return QStringLiteral("BlockchainStats(height: %1, supply: %2, lastUpdated: %3)")
        .arg(currentHeight)
        .arg(currentSupply)
        .arg(lastUpdated.toIsoText());
}
