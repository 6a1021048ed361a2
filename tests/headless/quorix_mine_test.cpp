// The headless miner's binary as a scheduler runs it, against the local node, which
// checks every ticket at difficulty 4 (the miner's floor is 6, which meets it).
#include "mine_run.h"

#include "support/devnode_process.h"
#include "support/signal_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace MineTest;

// A run stopped by SIGTERM keeps its progress; the next run on the same state goes on
// from the stored worker nonces and finds, and the node accepts, the very ticket an
// uninterrupted run of the slice finds.
TEST(QuorixMine, AStoppedRunGoesOnFromItsStateToTheTicketAnUninterruptedRunFinds)
{
    DevnodeProcess node({"--difficulty", "4"});
    ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
    const qint64 ticket = firstTicket().value("nonce", qint64(-1));
    ASSERT_GE(ticket, 0);
    // Up to three seconds of throttled work before the ticket, and it the only one.
    const QString slice = QStringLiteral("%1:%2").arg(std::max<qint64>(0, ticket - 300'000)).arg(ticket);

    MineRun uninterrupted(jobArguments(slice) + QStringList{"--full-speed", "--no-broadcast"});
    ASSERT_TRUE(uninterrupted.waitForExit());
    ASSERT_EQ(uninterrupted.exitCode(), 0) << uninterrupted.diagnostics();
    const std::string hash = uninterrupted.outcome().value("hash", "");
    EXPECT_EQ(hash.substr(0, 6), "000000");

    QTemporaryDir folder;
    const QString state = folder.filePath("state.json");
    const QStringList throttled = jobArguments(slice) + QStringList{"--speed", "5", "--cores", "2", "--node",
                                                                    node.url().toString(), "--state", state};
    MineRun first(throttled);
    ASSERT_TRUE(waitUntil([&] { return first.firstProgress().has_value(); }));
    first.terminate();
    ASSERT_TRUE(first.waitForExit());
    ASSERT_EQ(first.exitCode(), 143) << first.diagnostics();
    EXPECT_EQ(first.outcome().value("outcome", ""), "stopped");
    const Json kept = stateOf(state);
    const qint64 resumePoint = kept.at("lastTried");
    EXPECT_GT(resumePoint, std::max<qint64>(0, ticket - 300'000)) << "nothing was kept of the first run";
    EXPECT_TRUE(kept.at("found").is_null());

    MineRun second(throttled);
    ASSERT_TRUE(second.waitForExit());
    ASSERT_EQ(second.exitCode(), 0) << second.diagnostics();
    const std::optional<Json> resumed = second.firstProgress();
    if (resumed) { // a short rest of the slice may end before the first second
        EXPECT_GE(resumed->value("tried", qint64(0)), resumePoint - std::max<qint64>(0, ticket - 300'000));
    }
    EXPECT_EQ(second.outcome().value("outcome", ""), "accepted");
    EXPECT_EQ(second.outcome().value("nonce", qint64(-1)), ticket);
    EXPECT_EQ(second.outcome().value("hash", ""), hash);
    ASSERT_TRUE(node.waitForAcceptedTickets(1));
    EXPECT_EQ(node.acceptedTickets().first().value("hash", ""), hash);
    EXPECT_EQ(node.acceptedTickets().first().value("nonce", qint64(-1)), ticket);
}

// The node refuses: exit 4, the ticket printed and kept. The next run on the same
// state sends that ticket first, without mining again.
TEST(QuorixMine, ATicketTheNodeDidNotTakeIsSentAgainFirstOnTheNextRun)
{
    const Json found = firstTicket();
    const qint64 ticket = found.value("nonce", qint64(-1));
    ASSERT_GE(ticket, 0);
    QTemporaryDir folder;
    const QString state = folder.filePath("state.json");
    const QStringList arguments = jobArguments(QStringLiteral("0:%1").arg(ticket)) + QStringList{"--full-speed", "--state", state};
    {
        DevnodeProcess down({"--difficulty", "4", "--fail", "broadcastsupportticket=500"});
        ASSERT_TRUE(down.waitForPort());
        MineRun refused(arguments + QStringList{"--node", down.url().toString()});
        ASSERT_TRUE(refused.waitForExit());
        ASSERT_EQ(refused.exitCode(), 4) << refused.diagnostics();
        EXPECT_EQ(refused.outcome().value("outcome", ""), "refused");
        EXPECT_EQ(refused.outcome().value("hash", ""), found.value("hash", ""));
        EXPECT_FALSE(refused.outcome().value("ticket", "").empty());
        EXPECT_FALSE(refused.outcome().value("error", "").empty());
        const Json kept = stateOf(state);
        EXPECT_EQ(kept.at("found").at("nonce"), ticket);
        EXPECT_FALSE(kept.at("broadcast").at("accepted").get<bool>());
    }
    DevnodeProcess node({"--difficulty", "4"});
    ASSERT_TRUE(node.waitForPort());
    MineRun again(arguments + QStringList{"--node", node.url().toString()});
    ASSERT_TRUE(again.waitForExit());
    ASSERT_EQ(again.exitCode(), 0) << again.diagnostics();
    EXPECT_EQ(again.lines().size(), 1) << "it mined again instead of sending the kept ticket";
    ASSERT_TRUE(node.waitForAcceptedTickets(1));
    EXPECT_EQ(node.acceptedTickets().first().value("hash", ""), found.value("hash", ""));
    EXPECT_TRUE(stateOf(state).at("broadcast").at("accepted").get<bool>());
}

// How a run ends when there is nothing to find, or nothing it may do.
TEST(QuorixMine, ExitCodesForAUsedUpSliceBadArgumentsAndAnotherJobsState)
{
    QTemporaryDir folder;
    QFile other(folder.filePath("other.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(R"({"job": {"content": "0x00", "leader": "00", "owner": "00", "height": 1, "rewardType": "0",
                "difficulty": 6, "sliceStart": 0, "sliceEnd": 9, "timestamp": null},
                "lastTried": 4, "workerLastNonces": {}, "found": null})");
    other.close();
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* outcome;
    } cases[] = {
        // 16^-20 a nonce: 30,000 of them hold no ticket.
        {"used up", jobArguments("0:29999", 20) + QStringList{"--full-speed", "--cores", "2", "--no-broadcast"}, 3, "used-up"},
        {"bad arguments", jobArguments("0:29999", 5) + QStringList{"--no-broadcast"}, 2, nullptr},
        {"another job's state", jobArguments("0:29999") + QStringList{"--no-broadcast", "--state", other.fileName()}, 2, "error"},
    };
    for (const auto& c : cases) {
        MineRun run(c.arguments);
        ASSERT_TRUE(run.waitForExit()) << c.name;
        EXPECT_EQ(run.exitCode(), c.exitCode) << c.name << ": " << run.diagnostics();
        if (c.outcome)
            EXPECT_EQ(run.outcome().value("outcome", ""), c.outcome) << c.name;
        else
            EXPECT_TRUE(run.lines().isEmpty()) << c.name;
    }
}

// Whatever the umask, the state file is the user's alone: the one a run makes, and one
// an earlier version left readable by others, from the start of the next run on.
TEST(QuorixMine, TheStateFileIsTheUsersAloneWhateverTheUmask)
{
    QTemporaryDir folder;
    const QString state = folder.filePath("state.json");
    const auto usualUmask = [] { ::umask(022); };
    const QStringList arguments = jobArguments("0:29999", 20) + QStringList{"--full-speed", "--no-broadcast", "--state", state};
    const auto runOnce = [&] {
        MineRun run(arguments, QStringLiteral(QUORIX_MINE_PATH), usualUmask);
        ASSERT_TRUE(run.waitForExit());
        ASSERT_EQ(run.exitCode(), 3) << run.diagnostics();
    };
    runOnce();
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(state), kOwnerOnly) << "a new state file";
    // The slice is used up: this run ends at once, saving nothing.
    ASSERT_TRUE(QFile::setPermissions(state, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray before = bytesOf(state);
    runOnce();
    EXPECT_EQ(bytesOf(state), before);
    EXPECT_EQ(QFile::permissions(state), kOwnerOnly) << "a state file of an earlier version";
}
