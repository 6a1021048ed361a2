// quorix-mine given files that are damaged or endless: each is refused with its sentence,
// soon and in little memory, and a refused state file is left as it was.
#include "measured_run.h"
#include "mine_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace MineTest;

namespace {

constexpr int kBoundMs = 20'000; // only tells "never ends"; the figures are printed

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// As the first format had it: no format, no checksum.
QByteArray firstFormatOf(const QByteArray& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(state.toStdString());
    json.erase("format");
    json.erase("checksum");
    return QByteArray::fromStdString(json.dump(2));
}

QString damaged(const QString& path, const QString& reason)
{
    return QStringLiteral("The state file %1 is damaged (%2) and is not followed: restore it from a copy, or move it "
                          "away to mine the slice afresh").arg(path, reason);
}

} // namespace

TEST(QuorixMineDamage, DamagedOrEndlessFilesAreRefusedWithTheirSentence)
{
    QTemporaryDir folder;
    const QString state = folder.filePath("state.json");
    // 16^-20 a nonce: 30,000 of them hold no ticket, and the state then tells them tried.
    const QStringList job = jobArguments("0:29999", 20) + QStringList{"--full-speed", "--no-broadcast"};
    {
        MineRun usedUp(job + QStringList{"--state", state});
        ASSERT_TRUE(usedUp.waitForExit());
        ASSERT_EQ(usedUp.exitCode(), 3) << usedUp.diagnostics();
    }
    const QByteArray written = bytesOf(state);
    ASSERT_TRUE(written.contains("\"lastTried\": 29999")) << written.toStdString();
    const QByteArray madeUp = QByteArray(written).replace(
        "\"found\": null", "\"found\": {\"nonce\": 1234, \"hash\": \"" + QByteArray(64, '0') + "\", \"timestamp\": "
                               + QByteArray::number(kSecond) + "}");
    const struct {
        const char* name;
        QByteArray bytes; // for the state file, when it is one
        QStringList arguments;
        int exitCode;
        QString sentence;
    } cases[] = {
        {"one digit of lastTried", QByteArray(written).replace("\"lastTried\": 29999", "\"lastTried\": 19999"),
         {"--state", state}, 1, damaged(state, "its content does not match its checksum")},
        {"a made-up found block", madeUp, {"--state", state}, 1, damaged(state, "its content does not match its checksum")},
        {"a made-up found block of the first format", firstFormatOf(madeUp), {"--state", state}, 1,
         damaged(state, "its found ticket does not hash to the hash stored with it")},
        {"a state file of 1 MB", written + QByteArray(1 << 20, ' '), {"--state", state}, 1,
         QStringLiteral("The state file %1 is not one this miner wrote (it is larger than 64 KB); move it away to "
                        "start afresh").arg(state)},
        {"/dev/full as the state", {}, {"--state", "/dev/full"}, 1,
         "The state file /dev/full is not a regular file: give --state the path of a file"},
        {"/dev/zero as the password file", {}, {"--node", "http://127.0.0.1:9", "--password-file", "/dev/zero"}, 2,
         "quorix-mine: The password file /dev/zero is larger than 4 KB: it should hold the node's password on its "
         "first line"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.isEmpty())
            writeFile(state, c.bytes);
        const MeasuredRun run = MeasuredRun::of(QStringLiteral(QUORIX_MINE_PATH), job + c.arguments, kBoundMs);
        std::printf("%s\n", qPrintable(run.figures(QString::fromLatin1(c.name))));
        EXPECT_FALSE(run.timedOut) << c.name << " did not end";
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << " (signal " << run.signal << "): "
                                            << run.standardError.right(2000).toStdString();
        if (run.exitCode != c.exitCode)
            continue;
        if (c.exitCode == 2) {
            EXPECT_EQ(run.standardError.left(run.standardError.indexOf('\n')).toStdString(), c.sentence.toStdString());
            continue;
        }
        const Json outcome = Json::parse(run.standardOutput.trimmed().split('\n').last().toStdString());
        EXPECT_EQ(outcome.value("outcome", ""), "error") << c.name;
        EXPECT_EQ(outcome.value("error", ""), c.sentence.toStdString()) << c.name;
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(bytesOf(state), c.bytes) << c.name << ": a refused file was changed";
        }
    }
}
