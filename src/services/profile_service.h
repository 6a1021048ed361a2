#pragma once

#include "models/blockchain_stats.h"
#include "models/profile_info.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

// The node's figures for the screens: the chain statistics, kept fresh (loaded from
// the cache at start, fetched then and every 300 s) and handed out while fresh, and a
// profile's record on demand. The statistics never fail: a node that cannot answer
// leaves the last good figures, or the empty ones. A profile fetch that gets no record
// fails with the reason (so that no figure is taken for zero); a profile ID the node
// says it does not know (error code -5) is answered as not registered.
class ProfileService : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 300'000;
    static constexpr int kUnknownProfileCode = -5;

    // The application's one service, created on first use.
    static ProfileService& instance();
    // The application uses instance(); tests make their own.
    explicit ProfileService(QObject* parent = nullptr);

    QCoro::Task<BlockchainStats> getBlockchainStats();
    QCoro::Task<BlockchainStats> fetchBlockchainStats();
    QCoro::Task<ProfileInfo> getProfileInfo(QString profileId);

    const std::optional<BlockchainStats>& cachedStats() const { return _cachedStats; }

private:
    QCoro::Task<void> _initBlockchainStats();
    QCoro::Task<void> _loadCachedStats();
    void _saveStatsToCache(const BlockchainStats& stats);
    BlockchainStats _lastGoodStats() const;

    std::optional<BlockchainStats> _cachedStats;
    QTimer* _refreshTimer = nullptr;
};
