#include "services/nonce_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <vector>

namespace {

using Batch = NonceAllocator::Batch;
constexpr qint64 kBatch = NonceAllocator::kBatchSize;

// Workers of uneven speeds trying their batches a step at a time, counting how often
// every nonce of the range was tried.
class Search {
public:
    Search(qint64 start, qint64 end) : start(start), tries(std::size_t(end - start + 1), 0) {}

    // Runs `workers` (speeds cycled from `speeds`) for `steps` steps, or to the end when
    // steps is negative, each taking runs of `cells` cells.
    void run(NonceAllocator& allocator, int workers, const std::vector<qint64>& speeds, int steps, qint64 cells = 1)
    {
        std::map<int, Batch> holding;
        std::map<int, qint64> next;
        for (int w = 0; w < workers; ++w) {
            if (const auto batch = allocator.take(w, cells)) {
                holding[w] = *batch;
                next[w] = batch->start;
            }
        }
        for (int step = 0; (steps < 0 || step < steps) && !holding.empty(); ++step) {
            for (auto it = holding.begin(); it != holding.end();) {
                const int w = it->first;
                const qint64 to = std::min(next[w] + speeds[std::size_t(w) % speeds.size()] - 1, it->second.end);
                for (qint64 n = next[w]; n <= to; ++n)
                    ++tries[std::size_t(n - start)];
                allocator.record(w, to);
                next[w] = to + 1;
                if (to < it->second.end) {
                    ++it;
                    continue;
                }
                const auto batch = allocator.take(w, cells);
                if (!batch) {
                    it = holding.erase(it);
                    continue;
                }
                it->second = *batch;
                next[w] = batch->start;
                ++it;
            }
        }
    }

    // The first nonce whose count is not `times`, from `from` to `to`; none when all are.
    std::optional<qint64> firstNotTried(qint64 from, qint64 to, int times) const
    {
        for (qint64 n = from; n <= to; ++n) {
            if (tries[std::size_t(n - start)] != times)
                return n;
        }
        return std::nullopt;
    }

    qint64 triedOnce() const { return std::count_if(tries.begin(), tries.end(), [](int n) { return n > 0; }); }

    qint64 start;
    std::vector<int> tries;
};

} // namespace

// A search cut off anywhere and taken up again from what a stored job keeps, with as
// many or other workers, tries every nonce of the range exactly once.
TEST(NonceAllocator, ASearchCutOffAndContinuedFromItsStoredStateTriesEveryNonceExactlyOnce)
{
    struct Case {
        const char* name;
        qint64 start, end;
        int workersBefore;
        std::vector<qint64> speeds;
        int stepsBefore;
        int workersAfter;
        qint64 cellsBefore = 1; // cells a batch spans, before and after the cut
        qint64 cellsAfter = 1;
    };
    const std::vector<Case> cases{
        {"uneven workers", 0, 199'999, 3, {700, 2'300, 5'000}, 9, 3},
        {"odd start and end", 1'234, 87'654, 2, {1'111, 3'333}, 7, 2},
        {"fewer workers after", 0, 299'999, 4, {900, 4'100, 2'000, 6'000}, 11, 2},
        {"more workers after", 5, 150'004, 2, {3'000, 1'000}, 5, 5},
        {"cut off at the end of the range", 4'294'967'295 - 45'000, 4'294'967'295, 3, {2'500, 7'500, 4'000}, 5, 3},
        {"one worker", 0, 55'555, 1, {4'321}, 6, 1},
        {"256 workers", 0, 256 * kBatch * 2 - 1, 256, {997, 3'001, 6'007}, 5, 256},
        {"cut off before any report", 0, 60'000, 2, {1'000}, 0, 3},
        {"runs of cells", 0, 999'999, 3, {7'000, 23'000, 41'000}, 6, 3, 7, 7},
        {"runs, then single cells", 17, 800'016, 4, {9'000, 31'000, 5'500, 60'000}, 5, 2, 12, 1},
        {"single cells, then runs", 0, 700'000, 3, {2'500, 6'000, 4'000}, 9, 4, 1, 9},
        {"runs cut at the end of the range", 4'294'967'295 - 345'000, 4'294'967'295, 2, {20'000, 55'000}, 4, 3, 6, 5},
        {"runs cut before any report", 0, 600'000, 2, {1'000}, 0, 3, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search search(c.start, c.end);
        NonceAllocator first(c.start, c.end);
        search.run(first, c.workersBefore, c.speeds, c.stepsBefore, c.cellsBefore);
        const qint64 resumePoint = first.lastFullyTried();
        EXPECT_EQ(search.firstNotTried(c.start, resumePoint, 1), std::nullopt) << "not all below the resume point were tried";
        if (resumePoint < c.end) {
            EXPECT_EQ(search.tries[std::size_t(resumePoint + 1 - c.start)], 0) << "the resume point is not the last one tried";
        }

        EXPECT_EQ(first.triedCount(), search.triedOnce());

        NonceAllocator continued(c.start, c.end, resumePoint, first.workerLastNonces(), first.workerBatchEnds());
        EXPECT_EQ(continued.lastFullyTried(), resumePoint);
        EXPECT_EQ(continued.triedCount(), search.triedOnce()) << "the count read back from the stored state";
        search.run(continued, c.workersAfter, c.speeds, -1, c.cellsAfter);
        EXPECT_EQ(continued.triedCount(), c.end - c.start + 1);
        EXPECT_EQ(search.firstNotTried(c.start, c.end, 1), std::nullopt);
        EXPECT_TRUE(continued.usedUp());
        EXPECT_EQ(continued.lastFullyTried(), c.end);
        EXPECT_EQ(continued.take(0), std::nullopt);
    }
}

// Batches lie on a grid from the start nonce and never cross the end.
TEST(NonceAllocator, BatchesFollowOnFromTheStartAndAreCutAtTheEnd)
{
    NonceAllocator allocator(1'000, 25'999);
    EXPECT_EQ(allocator.take(0), (Batch{1'000, 10'999}));
    EXPECT_EQ(allocator.take(1), (Batch{11'000, 20'999}));
    EXPECT_EQ(allocator.take(2), (Batch{21'000, 25'999}));
    EXPECT_EQ(allocator.take(3), std::nullopt);
    EXPECT_EQ(allocator.lastFullyTried(), 999);
    EXPECT_FALSE(allocator.usedUp());

    allocator.record(1, 15'000);
    allocator.record(1, 14'000); // a report behind the last is no step back
    allocator.record(1, 30'000); // nor is one outside the batch a step on
    EXPECT_EQ(allocator.workerLastNonces(), (NonceAllocator::WorkerNonces{{0, 999}, {1, 15'000}, {2, 20'999}}));
    EXPECT_EQ(allocator.highestTried(), 15'000);
    // A worker asking again before its batch is done gets what is left of it.
    EXPECT_EQ(allocator.take(1), (Batch{15'001, 20'999}));
}

// Records of earlier versions kept the highest nonce any worker reached; the slower
// workers' unfinished batches below it are tried before anything else.
TEST(NonceAllocator, AnEarlierRecordsSlowerWorkersFinishTheirBatchesFirst)
{
    NonceAllocator allocator(0, 1'000'000, 25'000, {{0, 4'000}, {1, 25'000}});
    EXPECT_EQ(allocator.lastFullyTried(), 4'000);
    EXPECT_EQ(allocator.take(0), (Batch{4'001, 9'999}));
    EXPECT_EQ(allocator.take(1), (Batch{25'001, 29'999}));
    EXPECT_EQ(allocator.take(2), (Batch{30'000, 39'999}));
    // A batch finished with nothing left to hand on leaves no mark to resume from.
    allocator.record(0, 9'999);
    EXPECT_EQ(allocator.lastFullyTried(), 25'000);
    EXPECT_FALSE(allocator.workerLastNonces().contains(0));
}

// A run of cells lies on the grid too; its end is kept only while it runs past the cell
// of its worker's last nonce, so a stored single-cell batch reads as it always did.
TEST(NonceAllocator, RunsOfCellsKeepTheirEndsUntilTheirLastCell)
{
    NonceAllocator allocator(500, 1'000'000);
    EXPECT_EQ(allocator.take(0, 3), (Batch{500, 30'499}));
    EXPECT_EQ(allocator.take(1), (Batch{30'500, 40'499}));
    EXPECT_EQ(allocator.workerBatchEnds(), (NonceAllocator::WorkerNonces{{0, 30'499}}));
    allocator.record(0, 20'600);
    EXPECT_TRUE(allocator.workerBatchEnds().isEmpty());
    allocator.record(0, 12'000); // no step back: still in the last cell
    EXPECT_TRUE(allocator.workerBatchEnds().isEmpty());

    NonceAllocator stored(500, 1'000'000, 499, {{0, 5'000}, {1, 30'499}}, {{0, 30'499}});
    EXPECT_EQ(stored.take(0), (Batch{5'001, 30'499}));
    EXPECT_EQ(stored.take(1, 2), (Batch{30'500, 40'499}));
    EXPECT_EQ(stored.take(2, 2), (Batch{40'500, 60'499}));
    // A kept end that is not on the grid is taken to its cell's end.
    NonceAllocator odd(0, 1'000'000, -1, {{0, 99}}, {{0, 25'000}});
    EXPECT_EQ(odd.take(0), (Batch{100, 29'999}));
}

TEST(NonceAllocator, ABatchLastsTensOfMillisecondsAtTheWorkersRate)
{
    EXPECT_EQ(NonceAllocator::cellsFor(10'000), 1);       // gently
    EXPECT_EQ(NonceAllocator::cellsFor(0), 1);
    EXPECT_EQ(NonceAllocator::cellsFor(40'000'000), 200); // 50 ms at full speed
    EXPECT_EQ(NonceAllocator::cellsFor(1e12), NonceAllocator::kMostCells);
}
