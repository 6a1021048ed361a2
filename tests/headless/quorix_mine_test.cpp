// The headless miner's binary as a scheduler runs it, against the local node, which
// checks every ticket at difficulty 4 (the miner's floor is 6, which meets it).
#include "support/devnode_process.h"
#include "support/signal_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Json = nlohmann::json;

const QString kContent = "0x" + QString(64, u'e');
const QString kLeader = QString::fromLatin1("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90");
const QString kOwner = QString(40, u'c');
constexpr qint64 kSecond = 1'750'000'000; // a fixed second: which nonces hold a ticket is fixed

QStringList jobArguments(const QString& range, int difficulty = 6)
{
    return {"--content", kContent, "--leader", kLeader, "--owner", kOwner, "--height", "1000",
            "--reward-type", "1", "--difficulty", QString::number(difficulty), "--timestamp",
            QString::number(kSecond), "--range", range};
}

// One run of quorix-mine; its standard output read as JSON lines.
class MineRun {
public:
    explicit MineRun(const QStringList& arguments)
    {
        _process.setProgram(QStringLiteral(QUORIX_MINE_PATH));
        _process.setArguments(arguments);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        _process.start();
    }
    ~MineRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    bool waitForExit(int timeoutMs = 120'000)
    {
        return waitUntil([this] { return _process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    int exitCode() const { return _process.exitCode(); }
    void terminate() { ::kill(pid_t(_process.processId()), SIGTERM); }

    const QList<Json>& lines() const { return _lines; }
    Json outcome() const { return !_lines.isEmpty() ? _lines.last() : Json(); }
    std::optional<Json> firstProgress() const
    {
        for (const Json& line : _lines)
            if (line.value("event", "") == "progress")
                return line;
        return std::nullopt;
    }
    std::string diagnostics() { return (QString::number(exitCode()) + u' ' + QString::fromUtf8(_process.readAllStandardError().right(2000))).toStdString(); }

private:
    void read()
    {
        _buffer += _process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = _buffer.indexOf('\n')) >= 0) {
            _lines.append(Json::parse(_buffer.left(end).toStdString()));
            _buffer.remove(0, end + 1);
        }
    }

    QProcess _process;
    QByteArray _buffer;
    QList<Json> _lines;
};

// The first ticket nonce from 0 at the fixed second, found by one unthrottled worker,
// which goes through the range in order.
Json firstTicket()
{
    MineRun run(jobArguments("0:4294967295") + QStringList{"--full-speed", "--no-broadcast"});
    EXPECT_TRUE(run.waitForExit(300'000));
    EXPECT_EQ(run.exitCode(), 0) << run.diagnostics();
    return run.outcome();
}

Json stateOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return Json::parse(file.readAll().toStdString());
}

} // namespace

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
