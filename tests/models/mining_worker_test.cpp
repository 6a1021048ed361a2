/*
 * Checks what copyWith changes on a mining worker and what it keeps. Each case applies its changes
 * to a fresh paused worker and compares the whole record with a second one altered by hand, so a
 * field that changed unasked fails the test too.
 */
#include "model_printers.h"
#include "models/mining_worker.h"

#include <gtest/gtest.h>

namespace {

MiningWorker pausedWorker()
{
    return MiningWorker{.id = 3,
                        .jobId = "1718006400250",
                        .lastProcessedNonce = 150,
                        .currentBatchStart = 100,
                        .currentBatchEnd = 199,
                        .isPaused = true,
                        .isActive = false,
                        .lastUpdate = LocalDateTime::fromMicrosecondsSinceEpoch(1718006400250125),
                        .status = "paused",
                        .hashRate = 1234.5};
}

} // namespace

TEST(MiningWorker, CopyWithTakesStatusAndGivenFieldsKeepingIdentity)
{
    const struct {
        const char* name;
        MiningWorker::Changes changes;
        MiningWorker expected;
    } cases[] = {
        {"status only",
         {.isActive = true, .status = "mining"},
         [] {
             // A lambda called on the spot lets the table hold a finished worker that names only
             // the differences.
             MiningWorker w = pausedWorker();
             // Neither case names isPaused in its changes, yet both expect false: the pause is not
             // carried over from the copied worker.
             w.isPaused = false;
             w.isActive = true;
             w.status = "mining";
             return w;
         }()},
        {"new batch and rate",
         {.lastProcessedNonce = 299,
          .currentBatchStart = 300,
          .currentBatchEnd = 399,
          .isActive = true,
          .status = "mining",
          .hashRate = 2000.0},
         [] {
             MiningWorker w = pausedWorker();
             w.lastProcessedNonce = 299;
             w.currentBatchStart = 300;
             w.currentBatchEnd = 399;
             w.isPaused = false;
             w.isActive = true;
             w.status = "mining";
             w.hashRate = 2000.0;
             return w;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected worker alters lastUpdate, so copyWith must keep the old time and not stamp
        // the current one.
        EXPECT_EQ(pausedWorker().copyWith(c.changes), c.expected);
    }
}
