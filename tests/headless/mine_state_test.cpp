// The --state file: what a run keeps reads back the same, and a file that is damaged or
// not ours is refused with a reason rather than taken as a fresh start.
#include "headless/mine_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

MineState sample()
{
    MineState state{.job = {.content = "0xab", .leader = "01", .owner = "ff", .height = 7, .rewardType = "1",
                            .difficulty = 6, .sliceStart = 100, .sliceEnd = 4'294'967'295, .timestamp = 1'750'000'000},
                    .lastTried = 20'099,
                    .workerLastNonces = {{0, 20'099}, {1, 30'500}}};
    state.found = MineState::Ticket{.nonce = 30'500, .hash = "000000ab", .timestamp = 1'750'000'000};
    state.broadcastError = "Node error: down";
    return state;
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
