#pragma once

#include "miner_process.h"
#include "models/mining_job.h"
#include "platform/job_database.h"
#include "platform/preferences_store.h"
#include "support/await_task.h"
#include "support/signal_wait.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

// The furthest worker's nonce: the current nonce the job's card shows.
inline qint64 furthestNonce(const MiningJob& job)
{
    qint64 nonce = job.lastTriedNonce;
    for (const qint64 worker : job.workerLastNonces)
        nonce = std::max(nonce, worker);
    return nonce;
}

// When the miner logged that line (after the log's category).
inline std::optional<Miner::Clock::time_point> heardAt(Miner& miner, const QString& text)
{
    for (const Miner::Line& line : miner.lines()) {
        if (line.text.endsWith(": " + text))
            return line.heardAt;
    }
    return std::nullopt;
}

inline double secondsBetween(Miner::Clock::time_point from, Miner::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// When the miner, started on the profile, began mining the job on its cores; none when
// it never does. Fails the test when it did not take the job up as interrupted where the
// store had it.
inline std::optional<Miner::Clock::time_point> minesFrom(Miner& miner, const MiningJob& stored, int cores)
{
    const QString mining = QStringLiteral("Creating %1 workers for job %2").arg(cores).arg(stored.id);
    if (!waitUntil([&] { return heardAt(miner, mining).has_value(); }, 60000)) {
        ADD_FAILURE() << "the workers never started:\n" << miner.said().toStdString();
        return std::nullopt;
    }
    const QString resumed = QStringLiteral("Resuming interrupted job %1 at nonce %2").arg(stored.id).arg(stored.lastTriedNonce);
    EXPECT_TRUE(heardAt(miner, resumed).has_value())
        << "not taken up as interrupted at nonce " << stored.lastTriedNonce << ":\n" << miner.said().toStdString();
    return heardAt(miner, mining);
}

// A profile with jobs that a crash interrupted, and auto-start on: every start of the
// miner takes them up again, each on `cores` cores. `more` sets whatever else the
// profile holds.
class InterruptedProfile {
public:
    InterruptedProfile(const QString& configHome, const QStringList& jobIds, int cores,
                       const std::function<void(PreferencesStore&)>& more = {})
        : _folder(configHome + "/Quorix")
    {
        QDir().mkpath(_folder);
        JobDatabase jobs(_folder + "/jobs.sqlite");
        QList<MiningJob> planted;
        for (const QString& id : jobIds) {
            // No ticket is found in minutes at this difficulty: the job keeps mining.
            const MiningJob job{.id = id, .content = QStringLiteral("c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc"),
                                .leader = QStringLiteral("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90"),
                                .owner = QStringLiteral("3f2c9a1b7d4e6f8091a2b3c4d5e6f708192a3b4c"),
                                .height = 1000, .rewardType = "1", .difficulty = 16, .startNonce = 0,
                                .endNonce = 1'000'000'000'000, .startTime = LocalDateTime::now()};
            planted.append(job);
        }
        awaitTask(jobs.replaceAll(planted));
        PreferencesStore preferences(_preferencesPath());
        preferences.setInt("cpu_cores", cores);
        preferences.setBool("auto_start_jobs", true);
        preferences.setString("interrupted_jobs", QString::fromStdString(nlohmann::json(jobIdsOf(jobIds)).dump()));
        // Nothing is found, so nothing goes to a node; none is reached from here anyway.
        preferences.setString("node_host", "127.0.0.1");
        preferences.setBool("node_use_ssl", false);
        if (more)
            more(preferences);
        awaitTask(preferences.flushed());
    }

    std::optional<MiningJob> job(const QString& id) const
    {
        JobDatabase jobs(_folder + "/jobs.sqlite");
        return awaitTask(jobs.get(id));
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
    static std::vector<std::string> jobIdsOf(const QStringList& ids)
    {
        std::vector<std::string> names;
        for (const QString& id : ids)
            names.push_back(id.toStdString());
        return names;
    }
    QString _preferencesPath() const { return _folder + "/QuorixMiner.json"; }

    const QString _folder;
};
