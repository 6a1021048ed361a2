#include "platform/preferences_store.h"
#include "services/node_service.h"
#include "services/profile_service.h"
#include "support/await_task.h"
#include "support/devnode_process.h"
#include "support/log_capture.h"
#include "support/node_target.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProfileFigures : public ::testing::Test {
protected:
    void SetUp() override { PreferencesStore::instance().remove("blockchain_stats"); }

    void useNode(const QStringList& arguments)
    {
        node = std::make_unique<DevnodeProcess>(arguments);
        ASSERT_TRUE(node->waitForPort()) << node->diagnostics().toStdString();
        pointNodeSettingsAt(node->port());
    }

    // A service whose start-up fetch has happened.
    std::unique_ptr<ProfileService> started()
    {
        auto service = std::make_unique<ProfileService>();
        EXPECT_TRUE(waitUntil([&] { return log.contains("🔍 Fetching blockchain stats...") &&
                                            (log.lines().filter("Blockchain stats updated").size()
                                             + log.lines().filter("rror fetching blockchain stats").size()
                                             + log.lines().filter("Exception fetching blockchain stats").size()) > 0; }));
        return service;
    }

    qsizetype requestsOf(const QString& method) const { return node->requests().count(method); }

    // A file of profile records for the node's --profiles.
    QString profileBook(const QByteArray& records)
    {
        QFile book(folder.filePath("profiles.json"));
        EXPECT_TRUE(book.open(QIODevice::WriteOnly));
        book.write(records);
        return book.fileName();
    }

    QTemporaryDir folder;

    LogCapture log;
    std::unique_ptr<DevnodeProcess> node;
};

} // namespace

TEST_F(ProfileFigures, FreshStatisticsAreAnsweredWithoutAskingTheNodeAgain)
{
    useNode({"--height", "4321"});
    auto service = started();
    ASSERT_TRUE(waitUntil([&] { return requestsOf("getgeneralstats") == 1; }));
    const BlockchainStats first = awaitTask(service->getBlockchainStats());
    const BlockchainStats second = awaitTask(service->getBlockchainStats());
    EXPECT_EQ(first.currentHeight, 4321);
    EXPECT_EQ(second.currentHeight, 4321);
    EXPECT_EQ(first.formattedCoinRewardEfficiency(), "50.00%");
    EXPECT_FALSE(waitUntil([&] { return requestsOf("getgeneralstats") > 1; }, 300)) << "a fresh record was fetched again";
    EXPECT_TRUE(PreferencesStore::instance().getString("blockchain_stats")->contains("\"current_height\":4321"));
    EXPECT_TRUE(log.contains("💾 Saved blockchain stats to cache"));

    // The next start begins from the cache.
    LogCapture restart;
    ProfileService again;
    ASSERT_TRUE(waitUntil([&] { return !restart.lines().filter("📊 Loaded cached blockchain stats from ").isEmpty(); }));
    EXPECT_EQ(again.cachedStats()->currentHeight, 4321);
}

TEST_F(ProfileFigures, ANodeErrorBeforeAnyFetchGivesTheEmptyRecordAndTheNextCallAsksAgain)
{
    useNode({"--fail", "getgeneralstats=200"}); // status 200 with an "error" member
    auto service = started();
    const BlockchainStats stats = awaitTask(service->getBlockchainStats());
    EXPECT_EQ(stats.currentSupply, 0);
    EXPECT_EQ(stats.formattedCoinRewardEfficiency(), "100.00%");
    EXPECT_FALSE(service->cachedStats());
    EXPECT_FALSE(log.lines().filter("❌ Error fetching blockchain stats: ").isEmpty());
    const qsizetype asked = requestsOf("getgeneralstats");
    awaitTask(service->getBlockchainStats());
    EXPECT_TRUE(waitUntil([&] { return requestsOf("getgeneralstats") == asked + 1; }));
}

TEST_F(ProfileFigures, ABrokenCacheIsIgnoredAndOneWithoutItsTimeIsNotLoaded)
{
    useNode({"--fail", "getgeneralstats=503"});
    for (const char* cached : {"not json", R"({"current_height":7})", R"({"current_height":7,"last_updated":"x"})"}) {
        PreferencesStore::instance().setString("blockchain_stats", cached);
        auto service = started();
        EXPECT_FALSE(service->cachedStats()) << cached;
    }
    EXPECT_EQ(log.lines().filter("❌ Error loading cached blockchain stats: ").size(), 2);
    EXPECT_FALSE(log.lines().filter("❌ Exception fetching blockchain stats: ").isEmpty());
}

TEST_F(ProfileFigures, SupportableLeaderAndItsErrors)
{
    useNode({"--leader", "00112233445566778899aabbccddeeff00112233", "--height", "777"});
    const nlohmann::ordered_json leader = awaitTask(NodeService().getSupportableLeader());
    EXPECT_EQ(leader["leader"], "00112233445566778899aabbccddeeff00112233");
    EXPECT_EQ(leader["height"], 777);

    useNode({"--fail", "getsupportableleader=200"});
    LogCapture failing;
    try {
        awaitTask(NodeService().getSupportableLeader());
        ADD_FAILURE() << "no failure";
    } catch (const MinerError& e) {
        EXPECT_EQ(e.message(), "Forced failure of getsupportableleader (--fail)") << "the node's own message";
    }
    EXPECT_EQ(failing.lines().filter("❌ Error in getSupportableLeader: ").size(), 1);
}

namespace {

// The failure of a profile fetch, in the words the user is shown; empty if it answered.
QString fetchFailure(ProfileService& service, const QString& id)
{
    try {
        awaitTask(service.getProfileInfo(id));
    } catch (const std::exception& e) {
        return userText(e);
    }
    return QString();
}

} // namespace

TEST_F(ProfileFigures, ProfileInfoIsTheNodesRecordOrAFailureWithItsReason)
{
    const QString book = profileBook(R"({"aa":{"rps":40,"balance":1000,"ownedProfilesNo":1,"owner":"bb",
                       "ownedProfiles":[{"id":"cc","rps":2}]},
                      "bad":{"rps":5.0}})");
    useNode({"--profiles", book});
    auto started = this->started();
    ProfileService& service = *started;
    const ProfileInfo info = awaitTask(service.getProfileInfo("aa"));
    EXPECT_EQ(info.rps, 40);
    EXPECT_EQ(info.ownedProfilesCount, 1);
    EXPECT_EQ(info.ownerId, "bb");
    ASSERT_EQ(info.ownedProfiles.size(), 1);
    EXPECT_EQ(info.ownedProfiles[0].id, "cc");
    EXPECT_TRUE(log.contains("💾 Profile data received: rps=40, balance=1000"));

    EXPECT_EQ(awaitTask(service.getProfileInfo("unknown")), ProfileInfo::unregistered());
    EXPECT_FALSE(log.lines().filter("❌ Error fetching profile info: ").isEmpty());
    EXPECT_EQ(fetchFailure(service, "bad"), "The node's record of the profile is not in the form this miner reads")
        << "a record of another form is no empty profile, and its parser's words stay in the log";
    EXPECT_FALSE(log.lines().filter("❌ Exception fetching profile info: ").isEmpty());
    EXPECT_FALSE(log.lines().filter("rps").filter("integer").isEmpty());
}

// Nothing the node says but "unknown profile" stands for figures: every other answer
// without a record fails with a reason the user can act on.
TEST_F(ProfileFigures, AFetchWithoutARecordFailsWithTheNodesReason)
{
    const QString book = profileBook(R"({"aa":{"rps":40}})");
    const struct {
        QStringList node;
        QString user, password;
        QString reason;
    } cases[] = {
        {{"--fail", "getprofile=200"}, {}, {}, "The node could not give the profile: Forced failure of getprofile (--fail)"},
        {{"--fail", "getprofile=503"}, {}, {},
         "The node could not execute getprofile: Forced failure of getprofile (--fail) (HTTP 503)"},
        {{"--profiles", book, "--user", "alice", "--password", "right"}, "alice", "wrong",
         "The node refused the user name or password (HTTP 401)"},
    };
    useNode(cases[0].node);
    auto service = started();
    for (const auto& c : cases) {
        useNode(c.node);
        pointNodeSettingsAt(node->port(), false, c.user, c.password);
        EXPECT_EQ(fetchFailure(*service, "aa"), c.reason);
    }

    const quint16 closed = node->port();
    node.reset(); // nothing listens there now
    pointNodeSettingsAt(closed);
    LogCapture unreachable;
    EXPECT_EQ(fetchFailure(*service, "dd"), QStringLiteral("The node at 127.0.0.1:%1 refused the connection").arg(closed));
    EXPECT_FALSE(unreachable.lines().filter("❌ Exception fetching profile info: ").isEmpty());
}

TEST_F(ProfileFigures, OnlyTheNodesUnknownProfileAnswerMarksAProfileNotRegistered)
{
    const QString book = profileBook(R"({"aa":{"rps":40}})");
    useNode({"--profiles", book});
    auto service = started();
    EXPECT_TRUE(awaitTask(service->getProfileInfo("aa")).isRegistered) << "a profile the node knows";
    EXPECT_EQ(awaitTask(service->getProfileInfo("dd")), ProfileInfo::unregistered()) << "an ID the node does not know (-5)";
    useNode({"--fail", "getprofile=200"});
    EXPECT_FALSE(fetchFailure(*service, "aa").isEmpty()) << "another error of the node is no unknown profile";
}
