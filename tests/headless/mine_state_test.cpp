// The --state file: what a run keeps reads back the same, and a file that is damaged or
// not ours is refused with a reason rather than taken as a fresh start.
#include "headless/mine_state.h"

#include "utils/hash_utils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

QString hashOf(const MineState::Job& job, qint64 nonce)
{
    return HashUtils::createTicket(job.content, job.leader, job.height, job.owner, 1, *job.timestamp, nonce);
}

// A real ticket of the job from `from` on: at difficulty 2, a few hundred hashes away.
MineState::Ticket ticketOf(const MineState::Job& job, qint64 from)
{
    for (qint64 nonce = from;; ++nonce)
        if (HashUtils::meetsDifficulty(hashOf(job, nonce), int(job.difficulty)))
            return {.nonce = nonce, .hash = hashOf(job, nonce), .timestamp = *job.timestamp};
}

MineState sample()
{
    MineState state{.job = {.content = "0xab", .leader = "01", .owner = "ff", .height = 7, .rewardType = "1",
                            .difficulty = 2, .sliceStart = 100, .sliceEnd = 4'294'967'295, .timestamp = 1'750'000'000},
                    .lastTried = 20'099,
                    .workerLastNonces = {{0, 20'099}, {1, 30'500}}};
    state.found = ticketOf(state.job, 30'500);
    state.broadcastError = "Node error: down";
    return state;
}

QByteArray withoutChecksum(const QByteArray& state)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(state.toStdString());
    json.erase("format");
    json.erase("checksum");
    return QByteArray::fromStdString(json.dump(2));
}

QString readFault(const QString& path)
{
    const auto read = MineState::read(path);
    return std::holds_alternative<QString>(read) ? std::get<QString>(read) : QStringLiteral("<read>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(MineState, WhatIsKeptReadsBackTheSame)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    ASSERT_FALSE(std::get<std::optional<MineState>>(MineState::read(path)).has_value()) << "no file is a fresh start";
    for (const bool withTicket : {true, false}) {
        MineState state = sample();
        if (!withTicket) {
            state.found.reset();
            state.broadcastError.clear();
            state.job.timestamp.reset();
        }
        ASSERT_EQ(state.write(path), std::nullopt);
        const auto read = MineState::read(path);
        ASSERT_TRUE(std::holds_alternative<std::optional<MineState>>(read)) << std::get<QString>(read).toStdString();
        EXPECT_EQ(std::get<std::optional<MineState>>(read), state) << "with ticket " << withTicket;
    }
}

TEST(MineState, ADamagedOrForeignFileIsRefusedWithItsFault)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    QByteArray whole = sample().toJson();
    const std::pair<QByteArray, QString> cases[] = {
        {whole.left(whole.size() / 2), "it is not a JSON object"},
        {"[]", "it is not a JSON object"},
        {QByteArray(whole).replace("\"lastTried\"", "\"lastTry\""), "State: \"lastTried\" is missing"},
        {QByteArray(whole).replace("\"sliceEnd\": 4294967295", "\"sliceEnd\": \"all\""), "State job: \"sliceEnd\" must be an integer"},
        {QByteArray(whole).replace("\"1\": 30500", "\"one\": 30500"), "State workerLastNonces: \"one\" is no worker number"},
    };
    for (const auto& [bytes, fault] : cases) {
        writeFile(path, bytes);
        const auto read = MineState::read(path);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << fault.toStdString();
        EXPECT_EQ(std::get<QString>(read).toStdString(),
                  QStringLiteral("The state file %1 is not one this miner wrote (%2); move it away to start afresh")
                      .arg(path, fault)
                      .toStdString());
    }
}

// A file changed after it was written, even in one digit, is not followed; nor is a
// ticket that is none, whatever the checksum says.
TEST(MineState, ADamagedFileOrATicketThatIsNoneIsNotFollowed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    const QByteArray whole = sample().toJson();
    MineState madeUp = sample();
    madeUp.found->nonce += 1; // its hash no longer the ticket's
    MineState tooEasy = sample();
    tooEasy.found->nonce += 1;
    while (HashUtils::meetsDifficulty(hashOf(tooEasy.job, tooEasy.found->nonce), 2))
        ++tooEasy.found->nonce;
    tooEasy.found->hash = hashOf(tooEasy.job, tooEasy.found->nonce);
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray(whole).replace("\"lastTried\": 20099", "\"lastTried\": 20199"), "its content does not match its checksum"},
        {QByteArray(whole).replace("\"accepted\": false", "\"accepted\": true"), "its content does not match its checksum"},
        {madeUp.toJson(), "its found ticket does not hash to the hash stored with it"},
        {withoutChecksum(madeUp.toJson()), "its found ticket does not hash to the hash stored with it"},
        {tooEasy.toJson(), "its found ticket does not meet difficulty 2"},
    };
    for (const auto& [bytes, reason] : cases) {
        writeFile(path, bytes);
        EXPECT_EQ(readFault(path).toStdString(),
                  QStringLiteral("The state file %1 is damaged (%2) and is not followed: restore it from a copy, or "
                                 "move it away to mine the slice afresh").arg(path, reason).toStdString());
    }
    const std::pair<QByteArray, QString> foreign[] = {
        {QByteArray(whole).replace("\"format\": 2", "\"format\": 3"), "State: \"format\" is 3, which this miner does not read"},
        {QByteArray(whole).replace("\"format\": 2,", ""), "State: \"format\" is missing"},
    };
    for (const auto& [bytes, fault] : foreign) {
        writeFile(path, bytes);
        EXPECT_EQ(readFault(path).toStdString(),
                  QStringLiteral("The state file %1 is not one this miner wrote (%2); move it away to start afresh")
                      .arg(path, fault).toStdString());
    }
}

// A job running across an upgrade keeps its progress: the file the earlier version
// wrote, without format or checksum, reads as it was, and the next save adds both.
TEST(MineState, AFileOfTheFirstFormatIsReadAndSavedWithItsChecksum)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    const MineState state = sample();
    writeFile(path, withoutChecksum(state.toJson()));
    const auto read = MineState::read(path);
    ASSERT_TRUE(std::holds_alternative<std::optional<MineState>>(read)) << std::get<QString>(read).toStdString();
    EXPECT_EQ(std::get<std::optional<MineState>>(read), state);
    ASSERT_EQ(state.write(path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const nlohmann::ordered_json saved = nlohmann::ordered_json::parse(file.readAll().toStdString());
    EXPECT_EQ(saved.value("format", 0), MineState::kFormat);
    EXPECT_TRUE(saved.value("checksum", "").starts_with("sha256:")) << saved.dump();
}

// Nothing larger than a state file may be is read, nor written: a device read no
// further than the bound, a state too large for the next run left unwritten.
TEST(MineState, ReadsAndWritesStayWithinTheBound)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    writeFile(path, sample().toJson() + QByteArray(MineState::kMostBytes, ' '));
    EXPECT_EQ(readFault(path).toStdString(),
              QStringLiteral("The state file %1 is not one this miner wrote (it is larger than 64 KB); move it away to "
                             "start afresh").arg(path).toStdString());
    EXPECT_EQ(readFault("/dev/full").toStdString(),
              "The state file /dev/full is not a regular file: give --state the path of a file");

    const QByteArray before = sample().toJson();
    writeFile(path, before);
    MineState huge = sample();
    huge.job.owner = QString(MineState::kMostBytes, u'f');
    const std::optional<QString> fault = huge.write(path);
    ASSERT_TRUE(fault.has_value());
    EXPECT_TRUE(fault->startsWith(path + " was not changed: this job's state (")) << fault->toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), before.toStdString());
}

// A fast run's batches span several cells: their ends are kept with its state, and a
// state without any is written as before.
TEST(MineState, TheEndsOfBatchesThatRunPastTheirCellAreKept)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    MineState state = sample();
    EXPECT_FALSE(state.toJson().contains("workerBatchEnds"));
    state.workerBatchEnds = {{0, 2'009'999}, {3, 4'009'999}};
    ASSERT_EQ(state.write(path), std::nullopt);
    const auto read = MineState::read(path);
    ASSERT_TRUE(std::holds_alternative<std::optional<MineState>>(read)) << std::get<QString>(read).toStdString();
    EXPECT_EQ(std::get<std::optional<MineState>>(read), state);
}
