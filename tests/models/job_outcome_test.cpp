/*
 * Writes a list of job outcomes to text, reads it back and compares the two, then feeds damaged
 * texts to the same reader and judges it by the job ids that survive. The written list serves
 * again at the end to check which kinds of outcome offer another broadcast.
 */
#include "models/job_outcome.h"

#include <gtest/gtest.h>

// The lines kept across restarts read back as written; what cannot be read is skipped,
// since a line is only a reminder of what the job's record keeps.
TEST(JobOutcome, LinesReadBackAsWrittenAndUnreadableOnesAreSkipped)
{
    const QDateTime at = QDateTime::fromString("2026-12-16T10:20:30.250", Qt::ISODateWithMs);
    // Only the first entry sets the trailing number, to 2^32 - 1, which a signed 32-bit integer
    // could not hold; the others show that an entry without it reads back equal too.
    const QList<JobOutcome> lines{{"1", JobOutcome::Kind::Accepted, "00ab", at, 4'294'967'295},
                                  {"2", JobOutcome::Kind::BroadcastFailed, "The node refused the ticket: no", at},
                                  {"3", JobOutcome::Kind::Unconfirmed, "", at},
                                  {"4", JobOutcome::Kind::NoSolution, "", at},
                                  {"5", JobOutcome::Kind::Failed, "Invalid hexadecimal text", at},
                                  {"6", JobOutcome::Kind::Stopped, "", at}};
    EXPECT_EQ(JobOutcome::listFromText(QString::fromUtf8(JobOutcome::listText(lines))), lines);

    const struct {
        const char* name;
        const char* text;
        QStringList ids;
    } cases[] = {
        {"not a list", R"({"jobId": "1"})", {}},
        {"not JSON", "[{", {}},
        {"unknown kind, no id, no time, not an object",
         R"([{"jobId":"1","kind":"won","at":"2026-12-16T10:20:30"},{"kind":"accepted","at":"2026-12-16T10:20:30"},)"
         R"({"jobId":"2","kind":"accepted"},7,{"jobId":"3","kind":"unconfirmed","at":"2026-12-16T10:20:30"}])",
         {"3"}},
    };
    // Text that is no list as a whole gives an empty result, while a bad entry costs only itself:
    // of the five in the last case, just "3" remains.
    for (const auto& c : cases) {
        QStringList ids;
        for (const JobOutcome& o : JobOutcome::listFromText(c.text))
            ids.append(o.jobId);
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    // The indexes pick Unconfirmed, BroadcastFailed and NoSolution in turn; a run that found
    // nothing has nothing to send again.
    EXPECT_TRUE(lines[2].offersReBroadcast());
    EXPECT_TRUE(lines[1].offersReBroadcast());
    EXPECT_FALSE(lines[3].offersReBroadcast());
}
