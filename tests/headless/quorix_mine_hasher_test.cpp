// quorix-mine with each hasher forced through QUORIX_HASHER: at a fixed second every one
// finds the ticket the portable hasher finds, and the local node (difficulty 4) takes it.
#include "mine_run.h"

#include "support/devnode_process.h"
#include "utils/hash_kernel.h"

#include <gtest/gtest.h>

using namespace MineTest;

namespace {

struct Found {
    int exitCode = -1;
    Json outcome;
    std::string errors;
};

Found mineWith(const QString& hasher, const QStringList& arguments)
{
    MineRun run(jobArguments("0:4294967295") + arguments + QStringList{"--full-speed"}, QStringLiteral(QUORIX_MINE_PATH),
                {}, {QStringLiteral("QUORIX_HASHER=%1").arg(hasher)});
    EXPECT_TRUE(run.waitForExit(300'000)) << hasher.toStdString();
    return {run.exitCode(), run.outcome(), run.standardError()};
}

} // namespace

TEST(QuorixMineHashers, EachForcedHasherFindsThePortableOnesTicketAndTheNodeTakesIt)
{
    const Found reference = mineWith("portable", {"--no-broadcast"});
    ASSERT_EQ(reference.exitCode, 0) << reference.errors;
    const qint64 nonce = reference.outcome.value("nonce", qint64(-1));
    const std::string hash = reference.outcome.value("hash", "");
    ASSERT_EQ(hash.substr(0, 6), "000000");
    int forced = 0;
    for (const HashKernel* kernel : HashKernels::all()) {
        if (!kernel->cpuHasIt())
            continue;
        ++forced;
        SCOPED_TRACE(kernel->name);
        DevnodeProcess node({"--difficulty", "4"});
        ASSERT_TRUE(node.waitForPort()) << node.diagnostics().toStdString();
        const Found found = mineWith(kernel->name, {"--node", node.url().toString()});
        ASSERT_EQ(found.exitCode, 0) << found.errors;
        EXPECT_NE(found.errors.find(std::string("Hasher: ") + kernel->name + " "), std::string::npos)
            << "not mined with " << kernel->name << ": " << found.errors;
        EXPECT_EQ(found.outcome.value("outcome", ""), "accepted");
        EXPECT_EQ(found.outcome.value("nonce", qint64(-1)), nonce);
        EXPECT_EQ(found.outcome.value("hash", ""), hash);
        ASSERT_TRUE(node.waitForAcceptedTickets(1));
        EXPECT_EQ(node.acceptedTickets().first().value("hash", ""), hash);
    }
    EXPECT_GE(forced, 1);
}

TEST(QuorixMineHashers, AHasherThatCannotBeFollowedIsRefusedWithASentence)
{
    const Found refused = mineWith("sha-nl", {"--no-broadcast"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("quorix-mine: QUORIX_HASHER=sha-nl names no hasher: use one of "), std::string::npos)
        << refused.errors;
    EXPECT_TRUE(refused.outcome.is_null()) << "it mined";
}
