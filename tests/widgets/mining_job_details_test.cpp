/*
 * Checks what the details card shows for a mining job record: status, buttons, optional rows,
 * parameters, duration and odds. The tests start from one unfinished job, change a few of its
 * fields, build a card from the result and look up its labels and buttons by object name. Two of
 * them run through tables of cases, with SCOPED_TRACE naming the case in a failure. A row that
 * does not apply must be missing altogether, so the absence of a label is checked as well as its
 * text.
 */
#include "widgets/mining_job_details.h"

#include "services/mining_service.h"
#include "support/ui_test_helpers.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Times are offsets from one fixed moment, so the durations do not depend on the clock. at(0) is
// the job's start, and its value in milliseconds is the same number as the job's id.
LocalDateTime at(qint64 microseconds)
{
    return LocalDateTime::fromMicrosecondsSinceEpoch(1'797'000'000'000'000 + microseconds);
}

// The common starting record sets no completion, end time or error. Its end nonce, 2147483647, is
// the largest signed 32-bit value, which the card reads as a range without an end.
MiningJob job()
{
    return MiningJob{.id = "1797000000000", .content = "0xabcd", .leader = "01", .owner = "ff", .height = 812345,
                     .rewardType = "1", .difficulty = 7, .startNonce = 10, .endNonce = 2147483647,
                     .startTime = at(0)};
}

struct Case {
    const char* name;
    // Sets only the fields in which the case differs from the unfinished job().
    std::function<void(MiningJob&)> change;
    const char* status;
    const char* button; // none: no button
    QStringList rows;   // the optional rows shown
    QString error = {}; // the text of the error row shown, stored ones without their "Exception: "
};

} // namespace

TEST(MiningJobDetails, StatusButtonsAndRowsFollowTheRecord)
{
    MiningService mining;
    // With completed set, an error gives "Failed", successful gives "Solution Found" and neither
    // gives "No Solution Found". The re-broadcast button is expected only in the two cases that
    // store a nonce and a hash, whether or not the broadcast went through.
    const Case cases[] = {
        {"stopped: not ended, not mining", [](MiningJob&) {}, "Stopped", "continueButton", {}},
        {"found and broadcast",
         [](MiningJob& j) {
             j.completed = j.successful = j.broadcastSuccessful = true;
             j.foundNonce = 4242;
             j.foundHash = "0000ab";
             j.broadcastHash = "0000ab";
         },
         "Completed - Solution Found and Broadcast", "reBroadcastButton",
         {"foundNonceValue", "foundHashValue", "broadcastHashValue"}},
        {"found, broadcast failed",
         [](MiningJob& j) {
             j.completed = j.successful = true;
             j.foundNonce = 4242;
             j.foundHash = "0000ab";
             j.broadcastHash = "stale"; // not shown: the broadcast did not succeed
             // Only the leading "Exception: " is dropped for display; the "Node error: " after it
             // stays.
             j.broadcastError = "Exception: Node error: refused";
         },
         "Completed - Solution Found but Broadcast Failed", "reBroadcastButton",
         {"foundNonceValue", "foundHashValue", "broadcastErrorValue"}, "Node error: refused"},
        {"found without a nonce",
         [](MiningJob& j) { j.completed = j.successful = true; },
         "Completed - Solution Found", nullptr, {}},
        {"no solution", [](MiningJob& j) { j.completed = true; }, "Completed - No Solution Found", nullptr, {}},
        {"failed",
         [](MiningJob& j) {
             j.completed = true;
             j.error = "Exception: Invalid hexadecimal text";
         },
         "Failed", nullptr, {"errorValue"}, "Invalid hexadecimal text"},
        {"failed, stored without the prefix",
         [](MiningJob& j) {
             j.completed = true;
             // The colon in host:1 has to survive, so the text cannot simply be cut at its first
             // colon.
             j.error = "The node at host:1 refused the connection";
         },
         "Failed", nullptr, {"errorValue"}, "The node at host:1 refused the connection"},
    };
    const QStringList optionalRows = {"foundNonceValue", "foundHashValue", "broadcastHashValue", "broadcastErrorValue",
                                      "errorValue"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps the changes of one from leaking into the next.
        MiningJob record = job();
        c.change(record);
        MiningJobDetails card(record, mining);
        EXPECT_EQ(labelText(&card, "detailsTitle"), "Job 1797000000000");
        EXPECT_EQ(labelText(&card, "statusValue"), c.status);
        // A null c.button makes the expected value false for both names, so neither button may
        // exist.
        for (const char* button : {"continueButton", "reBroadcastButton"})
            EXPECT_EQ(findNamed<QPushButton>(&card, button) != nullptr, c.button && QLatin1String(button) == c.button) << button;
        for (const QString& row : optionalRows)
            EXPECT_EQ(findNamed<QLabel>(&card, row) != nullptr, c.rows.contains(row)) << row.toStdString();
        // The loop above has settled which rows exist, so a missing one is skipped here. No case
        // shows both error rows, which is why one expected text serves for either.
        for (const char* red : {"broadcastErrorValue", "errorValue"}) {
            if (const auto* value = findNamed<QLabel>(&card, red)) {
                EXPECT_EQ(value->property("role"), "detailError");
                EXPECT_EQ(value->text(), c.error);
            }
        }
    }
}

TEST(MiningJobDetails, ParametersAndDurations)
{
    // Declared before the cards that are given it, so it is destroyed after them.
    MiningService mining;
    MiningJob record = job();
    MiningJobDetails stopped(record, mining);
    // Without an end time or mining time there is no duration to work out.
    EXPECT_EQ(labelText(&stopped, "durationValue"), "Not recorded");
    EXPECT_EQ(labelText(&stopped, "nonceRangeValue"), "from 10, until found") << "the open end read as one";
    EXPECT_EQ(labelText(&stopped, "rewardTypeValue"), "Coins");
    EXPECT_EQ(labelText(&stopped, "heightValue"), "812345");
    EXPECT_EQ(labelText(&stopped, "difficultyValue"), "7");
    EXPECT_EQ(labelText(&stopped, "contentValue"), "0xabcd");
    EXPECT_EQ(findNamed<QPushButton>(&stopped, "continueButton")->text(), "Continue Job");

    record.completed = true;
    record.endTime = at(3'723'500'000); // 1 h 2 min 3.5 s
    record.rewardType = "5";
    MiningJobDetails finished(record, mining);
    EXPECT_EQ(labelText(&finished, "durationValue"), "1:02:03.500000");
    EXPECT_EQ(labelText(&finished, "rewardTypeValue"), "Unknown");

    // A job continued after lying stopped counts its time mining, not the time since its start.
    record.miningMs = 61'500;
    MiningJobDetails continued(record, mining);
    EXPECT_EQ(labelText(&continued, "durationValue"), "0:01:01.500000");
}

// The expected time is 16^difficulty hashes divided by the last rate: 65,536 / 10,000 gives 6.55 s
// at difficulty 4. The chance for n nonces left is 1 - e^(-n / 16^difficulty): 16,000,000 nonces
// at difficulty 7 give 5.8%, where the plain ratio would read 6.0%.
TEST(MiningJobDetails, TellsTheOddsAtTheRateTheJobLastRanAt)
{
    MiningService mining;
    const struct {
        const char* name;
        std::function<void(MiningJob&)> change;
        const char* expected;
        const char* chance; // none: no row
    } cases[] = {
        {"stopped at 10,000/s with 90,000,000 nonces left",
         [](MiningJob& j) {
             // 16^9 is 68,719,476,736 hashes, which take about 6,871,948 seconds at 10,000 a
             // second, or 79.5 days.
             j.difficulty = 9;
             j.startNonce = j.lastTriedNonce = 5'000;
             j.endNonce = 90'005'000;
             j.completed = true;
             j.lastHashRate = 10'000;
         },
         "79.5 days", "0.13%"},
        {"open-ended", [](MiningJob& j) { j.difficulty = 4, j.lastHashRate = 10'000; }, "6.55s", nullptr},
        {"never reported a rate", [](MiningJob& j) { j.endNonce = 16'000'000; }, "\u2014", "5.8%"},
        {"range used up",
         [](MiningJob& j) {
             // No nonce is left after the last one tried, hence 0%; the time is a dash because no
             // rate was stored.
             j.endNonce = j.lastTriedNonce = 16'000'000;
             j.completed = true;
         },
         "\u2014", "0%"},
        {"solved",
         [](MiningJob& j) {
             // A solved job has no chance row although its range has an end, but the expected time
             // stays: 16^7 / 1,000 is about 268,435 seconds, or 3.11 days.
             j.endNonce = 16'000'000;
             j.completed = j.successful = true;
             j.lastHashRate = 1'000;
         },
         "3.11 days", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MiningJob record = job();
        c.change(record);
        MiningJobDetails card(record, mining);
        EXPECT_EQ(labelText(&card, "expectedTimeToATicketValue"), c.expected);
        const auto* chance = findNamed<QLabel>(&card, "chanceWithinRangeValue");
        // Has to stop the test on a mismatch, since the label is dereferenced below whenever a
        // chance is expected.
        ASSERT_EQ(chance != nullptr, c.chance != nullptr);
        if (c.chance) {
            EXPECT_EQ(chance->text(), c.chance);
        }
    }
}
