#include "ui/format.h"
#include "ui/job_csv.h"

#include <gtest/gtest.h>

// The screens say an open end in words; the file keeps the stored number for the
// programs that read it.
TEST(JobCsv, AnOpenEndedRangeStaysNumeric)
{
    const MiningJob open{.id = "1", .content = "0xab", .leader = "01", .owner = "ff", .height = 1, .rewardType = "0",
                         .difficulty = 6, .startNonce = 0, .endNonce = MiningJob::kOpenEndNonce,
                         .startTime = LocalDateTime::now()};
    const QString line = QString::fromUtf8(JobCsv::rows({open}, {}));
    EXPECT_TRUE(line.contains(",0 - 2147483647,")) << line.toStdString();
    EXPECT_FALSE(line.contains(Format::nonceRange(open))) << line.toStdString();
}
