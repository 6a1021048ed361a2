// quorix-mine whose state cannot be saved, on a real full disk (a 64 KB tmpfs in a user
// and mount namespace of the test's own): it still sends its ticket, tells it and why it
// is in no file, and leaves the last good state for a run that goes on from it.
#include "mine_run.h"

#include "support/devnode_process.h"
#include "support/signal_wait.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MineTest;

namespace {

// $1 the mount point, $2 the last good state, then the miner's command line: the miner
// mines on a copy of the state on the full disk, which is then copied out to $2.after.
const QString kOnAFullDisk = QStringLiteral(R"(dir=$1 good=$2; shift 2
mount -t tmpfs -o size=64k tmpfs "$dir" || exit 97
cp "$good" "$dir/state.json" || exit 97
cat /dev/zero > "$dir/filler" 2>/dev/null
"$@" --state "$dir/state.json"
code=$?
cp "$dir/state.json" "$good.after" || exit 97
exit $code)");

const QStringList kNamespace{"--user", "--map-root-user", "--mount", "sh", "-c"};

// Why a tmpfs cannot be mounted without root here, or none.
std::optional<QString> noPrivateMounts(const QString& folder)
{
    QProcess probe;
    probe.start("unshare", kNamespace + QStringList{"mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", folder});
    if (!probe.waitForFinished(20'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QString::fromLocal8Bit(probe.readAllStandardError()) + probe.errorString();
    return std::nullopt;
}

// The state of a run of `arguments` stopped at its first progress.
QByteArray stoppedState(const QStringList& arguments, const QString& path)
{
    MineRun run(arguments + QStringList{"--state", path});
    EXPECT_TRUE(waitUntil([&] { return run.firstProgress().has_value(); }));
    run.terminate();
    EXPECT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitCode(), 143) << run.diagnostics();
    return bytesOf(path);
}

} // namespace

TEST(QuorixMineFullDisk, TheTicketIsSentAndToldAndTheLastGoodStateIsKept)
{
    QTemporaryDir probe;
    if (const std::optional<QString> why = noPrivateMounts(probe.path()))
        GTEST_SKIP() << "a tmpfs cannot be mounted in a user namespace here: " << why->toStdString();
    const qint64 ticket = firstTicket().value("nonce", qint64(-1));
    ASSERT_GE(ticket, 0);
    const qint64 sliceStart = std::max<qint64>(0, ticket - 300'000);
    const QStringList job = jobArguments(QStringLiteral("%1:%2").arg(sliceStart).arg(ticket));
    DevnodeProcess up({"--difficulty", "4"});
    DevnodeProcess down({"--difficulty", "4", "--fail", "broadcastsupportticket=500"});
    ASSERT_TRUE(up.waitForPort() && down.waitForPort());
    const struct {
        const char* name;
        DevnodeProcess& node;
        int exitCode;
        const char* outcome;
    } cases[] = {{"node up", up, 0, "accepted"}, {"node down", down, 4, "refused"}};
    for (const auto& c : cases) {
        QTemporaryDir folder;
        const QString good = folder.filePath("state.json");
        const QString disk = folder.filePath("disk");
        ASSERT_TRUE(QDir().mkpath(disk));
        const QStringList throttled = job + QStringList{"--speed", "5", "--node", c.node.url().toString()};
        const QByteArray lastGood = stoppedState(throttled, good);
        const qint64 kept = Json::parse(lastGood.toStdString()).at("lastTried").get<qint64>() - sliceStart;

        MineRun full(kNamespace + QStringList{kOnAFullDisk, "sh", disk, good, QStringLiteral(QUORIX_MINE_PATH)} + job
                         + QStringList{"--full-speed", "--node", c.node.url().toString()},
                     "unshare");
        ASSERT_TRUE(full.waitForExit()) << c.name;
        ASSERT_EQ(full.exitCode(), c.exitCode) << c.name << ": " << full.diagnostics();
        const Json outcome = full.outcome();
        EXPECT_EQ(outcome.value("outcome", ""), c.outcome) << c.name;
        EXPECT_EQ(outcome.value("nonce", qint64(-1)), ticket) << c.name;
        EXPECT_FALSE(outcome.value("ticket", "").empty()) << c.name << ": the ticket was not printed";
        EXPECT_EQ(outcome.value("state_error", ""),
                  QStringLiteral("The disk is full: %1/state.json was not changed. Free some space and try again.")
                      .arg(disk).toStdString()) << c.name;
        EXPECT_EQ(bytesOf(good + ".after"), lastGood) << c.name << ": the last good state was not kept";

        // With space again, a run on that state goes on from it to the same ticket.
        MineRun again(job + QStringList{"--speed", "5", "--node", up.url().toString(), "--state", good + ".after"});
        ASSERT_TRUE(again.waitForExit()) << c.name;
        ASSERT_EQ(again.exitCode(), 0) << c.name << ": " << again.diagnostics();
        EXPECT_EQ(again.outcome().value("nonce", qint64(-1)), ticket) << c.name;
        if (const std::optional<Json> resumed = again.firstProgress()) { // the rest may take under a second
            EXPECT_GE(resumed->value("tried", qint64(0)), kept) << c.name << ": it did not go on from the state";
        }
    }
    ASSERT_TRUE(up.waitForAcceptedTickets(1));
    EXPECT_EQ(up.acceptedTickets().first().value("nonce", qint64(-1)), ticket);
}
