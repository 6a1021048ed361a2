/*
 * Pins down how a time held as microseconds since the epoch converts to and from ISO text, to
 * QDateTime and from the clock. The tables pair a text with its count, and at() turns the count
 * into the value to compare. Since text without an offset means local time, the fixture sets a
 * Central European zone around each test that uses it; the clock test compares plain counts and
 * does without.
 */
#include "model_printers.h"
#include "scoped_time_zone.h"
#include "utils/local_date_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

LocalDateTime at(qint64 microseconds)
{
    return LocalDateTime::fromMicrosecondsSinceEpoch(microseconds);
}

class LocalDateTimeTest : public ::testing::Test {
    // A member is built before the test body runs and lives until it ends, so the zone covers the
    // whole test.
    ScopedTimeZone _zone{kCentralEurope};
};

} // namespace

TEST_F(LocalDateTimeTest, WritesLocalTextThatReadsBackToTheSameInstant)
{
    // The fraction has three digits when the count is a whole number of milliseconds and six
    // otherwise: -1000 ends in .999, -1 in .999999. Counts below zero must borrow from the second
    // before, not come out as a negative fraction.
    const struct {
        qint64 microseconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T01:00:00.000"},
        {-1, "1970-01-01T00:59:59.999999"},
        {-1000, "1970-01-01T00:59:59.999"},
        {1719828000123000, "2024-07-01T12:00:00.123"},    // summer time
        {1705307405000456, "2024-01-15T09:30:05.000456"}, // winter time
        {-2207733903210988, "1900-01-15T13:34:56.789012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(at(c.microseconds).toIsoText(), QString::fromLatin1(c.text));
        EXPECT_EQ(LocalDateTime::parseIso(QString::fromLatin1(c.text)), at(c.microseconds));
    }
}

TEST_F(LocalDateTimeTest, ReadsIsoForms)
{
    // Without an offset the text is local, so 09:30 in January is 08:30 UTC and 12:00 in July is
    // 10:00 UTC. The four rows with Z or an offset all name 08:30:05 UTC: 03:00:05 plus 5:30, for
    // instance.
    const struct {
        const char* text;
        qint64 microseconds;
    } cases[] = {
        {"2024-01-15", 1705273200000000},
        {"2024-01-15T09:30", 1705307400000000},
        {"2024-07-01 12:00:00", 1719828000000000},
        {"2024-07-01T12:00:00.5", 1719828000500000},
        {"2024-01-15T09:30:05.1234567", 1705307405123456}, // cut off, not rounded
        {"2024-01-15T09:30:05,25", 1705307405250000},
        {"2024-01-15T08:30:05Z", 1705307405000000},
        {"2024-01-15T10:30:05+02:00", 1705307405000000},
        {"2024-01-15T03:00:05-0530", 1705307405000000},
        {"2024-01-15T13:30:05+05", 1705307405000000},
        {"1969-12-31T23:59:59.999999Z", -1},
        // Skipped by the spring jump: read as an hour later, 03:30 summer time.
        {"2024-03-31T02:30:00", 1711848600000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LocalDateTime::parseIso(QString::fromLatin1(c.text)), at(c.microseconds));
    }
}

TEST_F(LocalDateTimeTest, RejectsTextThatIsNoIsoDateTime)
{
    // Out-of-range parts are refused, not carried over: 24:00 does not become the next day, nor 30
    // February a day in March. Anything left after a valid text, even a newline, refuses the
    // whole.
    for (const char* text :
         {"", "yesterday", "2024-1-15", "24-01-15", "2024-13-01", "2024-02-30",
          "2024-01-15T24:00", "2024-01-15T09", "2024-01-15T09:30:60", "2024-01-15T09:30:05.",
          "2024-01-15T09:30:05+2", "2024-01-15T09:30:05+24:00", "2024-01-15T09:30:05Zjunk",
          "2024-01-15\n", "2024-01-15Z",
          // Past the four-digit years once in local time: they could not be written back.
          "9999-12-31T23:59:59-14:00", "0001-01-01T00:00:00+14:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LocalDateTime::parseIso(QString::fromLatin1(text)), std::nullopt);
    }
}

TEST_F(LocalDateTimeTest, EverythingReadIsWrittenBackReadably)
{
    // These sit at the edges of the four-digit years: 22:59:59Z is already 23:59:59 local time on
    // the last day of 9999.
    for (const char* text : {"9999-12-31T22:59:59Z", "9999-12-31T23:59:59.999999", "0001-01-01T00:00:00",
                             "9999-12-31T23:00:00+01:00"}) {
        SCOPED_TRACE(text);
        const std::optional<LocalDateTime> read = LocalDateTime::parseIso(QString::fromLatin1(text));
        // Ends the test here on a failed read, since the next line dereferences the optional.
        ASSERT_TRUE(read);
        EXPECT_EQ(LocalDateTime::parseIso(read->toIsoText()), read) << read->toIsoText().toStdString();
    }
}

TEST_F(LocalDateTimeTest, ConvertsToQDateTimeRoundingMillisecondsDown)
{
    // Plain integer division would turn -1 microsecond into 0 milliseconds; rounding down gives
    // -1, just as 1999 gives 1.
    EXPECT_EQ(at(-1).toQDateTime().toMSecsSinceEpoch(), -1);
    EXPECT_EQ(at(1999).toQDateTime().toMSecsSinceEpoch(), 1);
    EXPECT_EQ(at(0).toQDateTime().timeSpec(), Qt::LocalTime);
}

TEST(LocalDateTime, NowCountsMicrosecondsSinceTheEpoch)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
    const qint64 now = LocalDateTime::now().microsecondsSinceEpoch();
    // The millisecond clock drops up to 999 microseconds, so a reading taken after now() may still
    // lie below it; the added millisecond makes up for that.
    const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000 + 1000;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}
