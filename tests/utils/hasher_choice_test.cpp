#include "support/log_capture.h"
#include "utils/hasher_choice.h"
#include "utils/ticket_template.h"

#include <gtest/gtest.h>

namespace {

bool yes()
{
    return true;
}

bool no()
{
    return false;
}

// Misses every candidate in the last lane of each group of 8: a kernel that hashes
// most nonces right and some wrong.
std::uint32_t blindInLane7(const TicketTemplate& ticket, std::uint32_t timestamp, std::uint32_t first,
                           std::uint32_t count, std::uint32_t mask)
{
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t offset =
            HashKernels::portable().firstCandidate(ticket, timestamp, first + done, count - done, mask);
        if (offset >= count - done)
            return count;
        if ((done + offset) % 8 != 7)
            return done + offset;
        done += offset + 1;
    }
    return count;
}

const HashKernel kBlind = {"blind", "blind", "Blind", yes, HashKernels::standardLayout, blindInLane7};
const HashKernel kAbsent = {"absent", "absent", "Absent", no, HashKernels::standardLayout, blindInLane7};

} // namespace

TEST(HasherChoice, AKernelThatFailsItsSelfTestIsNeverUsedAndTheLogSaysSo)
{
    EXPECT_FALSE(HasherChoice::passesSelfTest(kBlind));
    EXPECT_TRUE(HasherChoice::passesSelfTest(HashKernels::portable()));
    LogCapture log;
    for (const QString request : {"", "blind"}) {
        const HasherChoice choice = HasherChoice::choose(request, {&kBlind, &HashKernels::portable()});
        EXPECT_STREQ(choice.kernel().name, "portable");
        ASSERT_EQ(choice.trials().size(), 1u);
        EXPECT_GT(choice.attemptsPerSecond(), 0);
    }
    EXPECT_TRUE(log.contains("Hasher blind failed its self-test against the reference ticket hash and is not used"));
}

TEST(HasherChoice, ARequestForWhatThisComputerCannotRunIsRefusedWithASentence)
{
    const std::vector<const HashKernel*> kernels = {&kAbsent, &HashKernels::portable()};
    const HasherChoice absent = HasherChoice::choose("absent", kernels);
    EXPECT_STREQ(absent.kernel().name, "portable");
    EXPECT_EQ(absent.refusal(), "QUORIX_HASHER=absent names a hasher this computer cannot run: use one of portable, "
                                "or leave QUORIX_HASHER unset");
    const HasherChoice unknown = HasherChoice::choose("sha-nl", kernels);
    EXPECT_EQ(unknown.refusal(), "QUORIX_HASHER=sha-nl names no hasher: use one of absent, portable, or leave "
                                 "QUORIX_HASHER unset");
    EXPECT_FALSE(HasherChoice::choose("portable", kernels).refusal().has_value());
}

// Every kernel this CPU has passes, and a request takes what it names.
TEST(HasherChoice, EachKernelThisCpuHasCanBeForcedByItsFamilyOrName)
{
    for (const HashKernel* kernel : HashKernels::all()) {
        if (!kernel->cpuHasIt())
            continue;
        EXPECT_TRUE(HasherChoice::passesSelfTest(*kernel)) << kernel->name;
        const HasherChoice byName = HasherChoice::choose(kernel->name, HashKernels::all());
        EXPECT_STREQ(byName.kernel().name, kernel->name);
        const HasherChoice byFamily = HasherChoice::choose(kernel->family, HashKernels::all());
        EXPECT_STREQ(byFamily.kernel().family, kernel->family);
        EXPECT_FALSE(byFamily.refusal().has_value());
    }
}
