#pragma once

#include "models/mining_job.h"
#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "support/await_task.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// A profile of the miner's own binary with one job that a crash interrupted, and auto-start
// on: every start of the miner takes the job up again, on the cores given. `more` sets
// whatever else the profile holds.
class CrashedProfile {
public:
    static inline const QString kJobId = QStringLiteral("1765000000000");

    CrashedProfile(const QString& configHome, int cores, const std::function<void(PreferencesStore&)>& more = {})
        : _folder(configHome + "/Quorix")
    {
        QDir().mkpath(_folder);
        JobDatabase jobs(_folder + "/jobs.sqlite");
        // No ticket is found in minutes at this difficulty: the job keeps mining.
        const MiningJob job{.id = kJobId, .content = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc"),
                            .leader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"),
                            .owner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c"),
                            .height = 1000, .rewardType = "1", .difficulty = 16, .startNonce = 0,
                            .endNonce = 1'000'000'000'000, .startTime = LocalDateTime::now()};
        awaitTask(jobs.replaceAll({job}));
        PreferencesStore preferences(_preferencesPath());
        preferences.setInt("cpu_cores", cores);
        preferences.setBool("auto_start_jobs", true);
        preferences.setString("interrupted_jobs", QStringLiteral(R"(["%1"])").arg(kJobId));
        // Nothing is found, so nothing goes to a node; none is reached from here anyway.
        preferences.setString("node_host", "127.0.0.1");
        preferences.setBool("node_use_ssl", false);
        if (more)
            more(preferences);
        awaitTask(preferences.flushed());
    }

    std::optional<MiningJob> job() const
    {
        JobDatabase jobs(_folder + "/jobs.sqlite");
        return awaitTask(jobs.get(kJobId));
    }

    // The jobs the next start will take for interrupted ones.
    QStringList interrupted() const
    {
        PreferencesStore preferences(_preferencesPath());
        const auto list = nlohmann::json::parse(preferences.getString("interrupted_jobs").value_or("").toStdString(),
                                                nullptr, false);
        QStringList ids;
        for (const auto& id : list.is_array() ? list : nlohmann::json::array())
            ids.append(QString::fromStdString(id.get<std::string>()));
        return ids;
    }

private:
    QString _preferencesPath() const { return _folder + "/QuorixMiner.json"; }

    const QString _folder;
};
