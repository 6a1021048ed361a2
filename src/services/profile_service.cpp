#include "services/profile_service.h"

#include "platform/preferences_store.h"
#include "services/node_answer.h"
#include "services/node_service.h"
#include "utils/json_bounds.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/start_detached.h"

#include <QDateTime>
#include <QPointer>

namespace {

using Json = nlohmann::ordered_json;
const QString kCacheKey = QStringLiteral("blockchain_stats");

// The response's "result" object; a missing or other result is a failure.
Json resultOf(const Json& response)
{
    const auto result = response.find("result");
    if (result == response.end() || !result->is_object())
        throw MinerError(QStringLiteral("The node's result is not an object"));
    return *result;
}

// The record in the node's own words is for the log; the user hears what it means.
ProfileInfo readProfile(const Json& result)
{
    try {
        return ProfileInfo::fromJson(result);
    } catch (const MinerError& e) {
        logLine(QStringLiteral("❌ Unreadable profile record: %1").arg(e.message()));
        throw MinerError(QStringLiteral("The node's record of the profile is not in the form this miner reads"));
    }
}

bool hasError(const Json& response)
{
    const auto error = response.find("error");
    return error != response.end() && !error->is_null();
}

// The node's answer for a profile ID it has no record of, as against any other failure.
bool isUnknownProfile(const Json& error)
{
    if (!error.is_object())
        return false;
    const auto code = error.find("code");
    return code != error.end() && code->is_number_integer() && code->get<qint64>() == ProfileService::kUnknownProfileCode;
}

QString rawText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? QStringLiteral("null") : QString::fromStdString(it->dump());
}

} // namespace

ProfileService& ProfileService::instance()
{
    static ProfileService* service = new ProfileService; // lives as long as the process
    return *service;
}

ProfileService::ProfileService(QObject* parent) : QObject(parent)
{
    startDetached(_initBlockchainStats(), QStringLiteral("Loading blockchain stats"));
}

QCoro::Task<void> ProfileService::_initBlockchainStats()
{
    QPointer<ProfileService> self(this);
    co_await _loadCachedStats();
    co_await fetchBlockchainStats();
    if (!self)
        co_return;
    delete _refreshTimer;
    _refreshTimer = new QTimer(this);
    connect(_refreshTimer, &QTimer::timeout, this,
            [this] { startDetached(fetchBlockchainStats(), QStringLiteral("Refreshing blockchain stats")); });
    _refreshTimer->start(kRefreshMs);
}

QCoro::Task<BlockchainStats> ProfileService::getBlockchainStats()
{
    if (_cachedStats && !_cachedStats->isStale()) {
        const BlockchainStats fresh = *_cachedStats;
        co_return fresh;
    }
    const BlockchainStats fetched = co_await fetchBlockchainStats();
    co_return fetched;
}

BlockchainStats ProfileService::_lastGoodStats() const
{
    return _cachedStats ? *_cachedStats : BlockchainStats::empty();
}

QCoro::Task<BlockchainStats> ProfileService::fetchBlockchainStats()
{
    logLine(QStringLiteral("🔍 Fetching blockchain stats..."));
    QPointer<ProfileService> self(this);
    try {
        const QString method = QStringLiteral("getgeneralstats");
        const Json params = Json::array();
        NodeService node; // in this frame: the answer may come after the service has gone
        const Json response = co_await node.makeRpcRequest(method, params);
        if (!self)
            co_return BlockchainStats::empty();
        if (hasError(response)) {
            logLine(QStringLiteral("❌ Error fetching blockchain stats: %1").arg(NodeAnswer::logged(response["error"])));
            const BlockchainStats kept = _lastGoodStats();
            co_return kept;
        }
        const BlockchainStats stats = BlockchainStats::fromJson(resultOf(response));
        _cachedStats = stats;
        _saveStatsToCache(stats);
        logLine(QStringLiteral("✅ Blockchain stats updated: height=%1, supply=%2").arg(stats.currentHeight).arg(stats.currentSupply));
        co_return stats;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Exception fetching blockchain stats: %1").arg(errorText(e)));
    }
    if (!self)
        co_return BlockchainStats::empty();
    const BlockchainStats kept = _lastGoodStats();
    co_return kept;
}

void ProfileService::_saveStatsToCache(const BlockchainStats& stats)
{
    try {
        PreferencesStore::instance().setString(kCacheKey, QString::fromStdString(stats.toJson().dump()));
        logLine(QStringLiteral("💾 Saved blockchain stats to cache"));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error saving blockchain stats to cache: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> ProfileService::_loadCachedStats()
{
    try {
        const std::optional<QString> text = PreferencesStore::instance().getString(kCacheKey);
        if (!text)
            co_return;
        const Json cached = JsonBounds::parse(text->toUtf8());
        if (!cached.is_object())
            throw MinerError(QStringLiteral("The cached blockchain stats are not an object"));
        const auto stamp = cached.find("last_updated");
        if (stamp == cached.end() || stamp->is_null())
            co_return;
        if (!stamp->is_number_integer())
            throw MinerError(QStringLiteral("last_updated must be an integer"));
        _cachedStats = BlockchainStats::fromJson(cached);
        const QDateTime stored = QDateTime::fromMSecsSinceEpoch(stamp->get<qint64>());
        logLine(QStringLiteral("📊 Loaded cached blockchain stats from %1").arg(stored.toString(Qt::ISODateWithMs)));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error loading cached blockchain stats: %1").arg(errorText(e)));
    }
}

// A node error other than "unknown profile", or a record the node sent in another form,
// fails the fetch with a sentence; the transport's own sentences pass as they are.
QCoro::Task<ProfileInfo> ProfileService::getProfileInfo(QString profileId)
{
    logLine(QStringLiteral("🔍 Fetching profile info for: %1").arg(profileId));
    try {
        const QString method = QStringLiteral("getprofile");
        const Json params = Json::array({profileId.toStdString()});
        NodeService node;
        const Json response = co_await node.makeRpcRequest(method, params);
        if (hasError(response)) {
            const Json& error = response["error"];
            logLine(QStringLiteral("❌ Error fetching profile info: %1").arg(NodeAnswer::logged(error)));
            if (isUnknownProfile(error))
                co_return ProfileInfo::unregistered();
            throw MinerError(QStringLiteral("The node could not give the profile: %1").arg(NodeAnswer::errorMessage(error)));
        }
        const Json result = resultOf(response);
        logLine(QStringLiteral("💾 Profile data received: rps=%1, balance=%2").arg(rawText(result, "rps"), rawText(result, "balance")));
        const ProfileInfo info = readProfile(result);
        co_return info;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Exception fetching profile info: %1").arg(errorText(e)));
        throw;
    }
}
