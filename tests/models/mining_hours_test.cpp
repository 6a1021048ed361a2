#include "models/mining_hours.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

MiningHours hours(const char* text)
{
    return std::get<MiningHours>(MiningHours::parse(QString::fromLatin1(text)));
}

} // namespace

TEST(MiningHours, ReadsADailyWindowOrSaysWhatIsWrong)
{
    struct Case {
        const char* text;
        const char* shown; // the window as written back, or the sentence
        bool valid;
    };
    const Case cases[] = {
        {"", "", true},
        {"  ", "", true},
        {"22:00-07:00", "22:00-07:00", true},
        {" 9:00 – 17:30 ", "09:00-17:30", true},
        {"18:00-24:00", "18:00-00:00", true},
        {"22:00", "Write the mining hours as a start and an end, such as 22:00-07:00, or leave them empty to mine "
                  "at any hour", false},
        {"25:00-07:00", "25:00 is not a time of day: hours go from 00 to 23, minutes from 00 to 59", false},
        {"22:00-07:60", "07:60 is not a time of day: hours go from 00 to 23, minutes from 00 to 59", false},
        {"24:00-07:00", "24:00 is not a time of day: hours go from 00 to 23, minutes from 00 to 59", false},
        {"08:00-08:00", "The mining hours start and end at the same time: leave them empty to mine at any hour", false},
    };
    for (const Case& c : cases) {
        const auto parsed = MiningHours::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(std::holds_alternative<MiningHours>(parsed), c.valid) << c.text;
        const QString shown = c.valid ? std::get<MiningHours>(parsed).text() : std::get<QString>(parsed);
        EXPECT_EQ(shown.toStdString(), c.shown) << c.text;
    }
    const MiningHours evening = hours("18:00-24:00");
    EXPECT_TRUE(evening.contains(QTime(23, 59, 59)));
    EXPECT_FALSE(evening.contains(QTime(0, 0)));
    EXPECT_TRUE(MiningHours().contains(QTime(3, 0)));
}
