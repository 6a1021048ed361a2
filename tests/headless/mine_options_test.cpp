// The headless miner's command line: the job's fields read as the create dialog reads
// them, the slice a scheduler's task mines, and each fault one sentence.
#include "headless/mine_options.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kContent = "0x" + QString(62, u'0') + "cd";
const QString kLeader = QString(40, u'7');
const QString kOwner = QString(40, u'a');

QStringList withJob(const QStringList& more)
{
    return QStringList{"quorix-mine", "--content", kContent, "--leader", kLeader, "--owner", kOwner, "--height",
                       "1000", "--reward-type", "1", "--difficulty", "8", "--no-broadcast"}
        + more;
}

std::variant<MineOptions, QString> parse(const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    return MineOptions::parse(arguments, environment);
}

QString faultOf(const std::variant<MineOptions, QString>& parsed)
{
    return std::holds_alternative<QString>(parsed) ? std::get<QString>(parsed) : QString("<accepted>");
}

QProcessEnvironment environmentOf(const QList<std::pair<QString, QString>>& variables)
{
    QProcessEnvironment environment;
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    return environment;
}

} // namespace

TEST(MineOptions, AJobReadsWholeWithItsDefaults)
{
    const auto parsed = parse(withJob({}));
    ASSERT_TRUE(std::holds_alternative<MineOptions>(parsed)) << faultOf(parsed).toStdString();
    const MineOptions& options = std::get<MineOptions>(parsed);
    EXPECT_EQ(options.content, kContent);
    EXPECT_EQ(options.height, 1000);
    EXPECT_EQ(options.difficulty, 8);
    EXPECT_EQ(options.slice, (NonceShard::Slice{0, 2'147'483'647})) << "no range is the open range, whole";
    EXPECT_EQ(options.cores, 1);
    EXPECT_EQ(options.speed, 1.0);
    EXPECT_FALSE(options.fullSpeed);
    EXPECT_FALSE(options.timestamp) << "the current second, attempt by attempt";
    EXPECT_FALSE(options.broadcast);
    const auto fixed = parse(withJob({"--timestamp", "1700000000", "--full-speed"}));
    ASSERT_TRUE(std::holds_alternative<MineOptions>(fixed)) << faultOf(fixed).toStdString();
    EXPECT_EQ(std::get<MineOptions>(fixed).timestamp, 1'700'000'000);
    EXPECT_TRUE(std::get<MineOptions>(fixed).fullSpeed);
}

TEST(MineOptions, FaultsAreOneSentenceEach)
{
    const std::pair<QStringList, QString> cases[] = {
        {{"quorix-mine", "--leader", kLeader}, "--content is required"},
        {withJob({"--difficulty", "6.5"}), "Difficulty must be a whole number from 6 to 64"},
        {withJob({"--range", "0:4294967296"}), "End nonce must be a whole number from 0 to 4294967295"},
        {withJob({"--range", "4294967296:4294967297"}), "Start nonce must be a whole number from 0 to 4294967295"},
        {withJob({"--range", "100"}), "Range must be START:END, such as 0:99999"},
        {withJob({"--cores", "0"}), "Cores must be a whole number from 1 to 1024"},
        {withJob({"--speed", "9"}), "Speed must be a number from 0.5 to 5.0"},
        {withJob({"--speed", "2", "--full-speed"}), "Give --speed or --full-speed, not both"},
        {withJob({"--timestamp", "4294967296"}), "Timestamp must be a whole number of seconds from 0 to 4294967295"},
        {withJob({"--timestamp", "-1"}), "Timestamp must be a whole number of seconds from 0 to 4294967295"},
        {withJob({"--shard", "4/4"}), "Shard 4 does not exist among 4 shards: they are numbered 0 to 3"},
        {withJob({"--range", "0:2", "--shard", "0/4"}), "The range 0 to 2 holds fewer nonces than the 4 shards"},
        {withJob({"--shard-count", "4"}), "--shard-count needs JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID to say which slice"},
        {withJob({"--password", "hunter2"}),
         "--password is not taken, as the process list would show it: use --password-file or QUORIX_NODE_PASSWORD"},
        {withJob({"--node", "ftp://node"}),
         "Node must be an http:// or https:// address with a host, such as http://127.0.0.1:8332"},
        {withJob({"--frobnicate"}), "Unknown option 'frobnicate'."},
        {withJob({"extra"}), "Unexpected argument 'extra'"},
    };
    for (const auto& [arguments, fault] : cases)
        EXPECT_EQ(faultOf(parse(arguments)), fault) << arguments.join(' ').toStdString();
    QStringList broadcasting = withJob({});
    broadcasting.removeAll("--no-broadcast");
    EXPECT_EQ(faultOf(parse(broadcasting)), "--node URL is required, unless --no-broadcast");
}

// The slice comes from --shard, or from what a scheduler sets for each task.
TEST(MineOptions, TheSliceFollowsTheShardOrTheSchedulersVariables)
{
    struct Case {
        QStringList more;
        QList<std::pair<QString, QString>> variables;
        NonceShard::Slice slice;
    };
    const Case cases[] = {
        {{"--range", "0:99", "--shard", "1/4"}, {}, {25, 49}},
        {{"--range", "0:99"}, {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {50, 74}},
        // An array numbered from 1: its first task mines the first slice.
        {{"--range", "0:99"},
         {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
         {0, 24}},
        {{"--range", "0:99", "--shard-count", "4"}, {{"JOB_COMPLETION_INDEX", "3"}}, {75, 99}},
        {{"--range", "0:99", "--shard", "0/2"}, {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, {0, 49}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(withJob(c.more), environmentOf(c.variables));
        ASSERT_TRUE(std::holds_alternative<MineOptions>(parsed)) << faultOf(parsed).toStdString();
        EXPECT_EQ(std::get<MineOptions>(parsed).slice, c.slice) << c.more.join(' ').toStdString();
    }
}

TEST(MineOptions, ThePasswordComesFromItsFileOrTheEnvironment)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("password"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret pass\n");
    file.close();
    const QStringList node{"--node", "http://127.0.0.1:18443", "--user", "miner"};
    const auto fromFile = parse(withJob(node + QStringList{"--password-file", file.fileName()}));
    ASSERT_TRUE(std::holds_alternative<MineOptions>(fromFile)) << faultOf(fromFile).toStdString();
    EXPECT_EQ(std::get<MineOptions>(fromFile).password, "s3cret pass") << "the file's newline is no part of it";
    EXPECT_EQ(std::get<MineOptions>(fromFile).user, "miner");

    const auto fromEnvironment = parse(withJob(node), environmentOf({{"QUORIX_NODE_PASSWORD", "from env"}}));
    ASSERT_TRUE(std::holds_alternative<MineOptions>(fromEnvironment));
    EXPECT_EQ(std::get<MineOptions>(fromEnvironment).password, "from env");

    EXPECT_TRUE(faultOf(parse(withJob(node + QStringList{"--password-file", folder.filePath("none")})))
                    .startsWith("The password file " + folder.filePath("none") + " cannot be read: "));
}

// A password file is read no further than a few KB: /dev/zero as one ends at once.
TEST(MineOptions, APasswordFileIsReadNoFurtherThanItsBound)
{
    QTemporaryDir folder;
    const QStringList node{"--node", "http://127.0.0.1:18443"};
    const QString fits = folder.filePath("fits");
    const QString tooLarge = folder.filePath("too-large");
    for (const auto& [path, bytes] : {std::pair{fits, QByteArray(MineOptions::kMostPasswordFileBytes, 'p')},
                                      std::pair{tooLarge, QByteArray(MineOptions::kMostPasswordFileBytes + 1, 'p')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto read = parse(withJob(node + QStringList{"--password-file", fits}));
    ASSERT_TRUE(std::holds_alternative<MineOptions>(read)) << faultOf(read).toStdString();
    EXPECT_EQ(std::get<MineOptions>(read).password, QString(MineOptions::kMostPasswordFileBytes, u'p'));
    for (const QString& path : {tooLarge, QStringLiteral("/dev/zero")})
        EXPECT_EQ(faultOf(parse(withJob(node + QStringList{"--password-file", path}))).toStdString(),
                  QStringLiteral("The password file %1 is larger than 4 KB: it should hold the node's password on its "
                                 "first line").arg(path).toStdString());
}
