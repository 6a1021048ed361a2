// The slices a cluster's tasks mine: each nonce of the range in exactly one, and the
// shard texts a scheduler passes read or refused with a reason.
#include "models/nonce_shard.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Slice = NonceShard::Slice;

NonceShard shard(int index, int count)
{
    return NonceShard{.index = index, .count = count};
}

} // namespace

TEST(NonceShard, SlicesAreTheIthOfNContiguousPieces)
{
    struct Case {
        qint64 start, end;
        int index, count;
        Slice slice;
    };
    // Both ends of a slice are inclusive. Dividing the nonces by the shards gives the base size,
    // and the remainder goes one each to the first slices. For 0 to 99 over 7 that is 14 with 2
    // left over, so shard 3 starts at 15 + 15 + 14 = 44 and ends at 57.
    const Case cases[] = {
        {0, 99, 0, 1, {0, 99}},                                            // one shard is the whole range
        {0, 9, 0, 3, {0, 3}},                                              // 10 over 3: the first takes the one left
        {0, 9, 1, 3, {4, 6}},
        {0, 9, 2, 3, {7, 9}},
        {0, 99, 3, 7, {44, 57}},                                           // 100 over 7: 15, 15, then 14 each
        {0, 99, 6, 7, {86, 99}},
        {1'000, 1'003, 3, 4, {1'003, 1'003}},                              // one nonce each
        {0, 4'294'967'295, 3, 4, {3'221'225'472, 4'294'967'295}},          // the 32-bit end is the last slice's
        {4'294'967'290, 4'294'967'295, 1, 2, {4'294'967'293, 4'294'967'295}},
    };
    for (const Case& c : cases) {
        const auto slice = shard(c.index, c.count).sliceOf(c.start, c.end);
        // sliceOf returns either a slice or a text saying why there is none; stopping here keeps
        // std::get below from throwing.
        ASSERT_TRUE(std::holds_alternative<Slice>(slice)) << c.index << "/" << c.count;
        EXPECT_EQ(std::get<Slice>(slice), c.slice) << c.start << ".." << c.end << " shard " << c.index << "/" << c.count;
    }
}

TEST(NonceShard, EveryNonceLiesInExactlyOneSlice)
{
    // The ranges cover a single nonce, as many shards as nonces, and the full 32-bit range, whose
    // size of 2^32 needs 64-bit arithmetic.
    for (const auto& [start, end, count] : {std::tuple<qint64, qint64, int>{0, 999, 7}, {5, 5, 1}, {17, 1'016, 1'000},
                                            {0, 4'294'967'295, 13}, {2'147'483'000, 2'147'483'647, 9}}) {
        // The first nonce not yet covered. If each slice starts exactly here and the last one ends
        // at the range's end, no nonce is missed or mined twice.
        qint64 next = start;
        // Starts at the size of the whole range, which no slice can exceed, so the first slice
        // always replaces it or equals it.
        qint64 smallest = end - start + 1;
        qint64 largest = 0;
        for (int index = 0; index < count; ++index) {
            const Slice slice = std::get<Slice>(shard(index, count).sliceOf(start, end));
            EXPECT_EQ(slice.start, next) << "a gap or an overlap before shard " << index << "/" << count;
            smallest = std::min(smallest, slice.end - slice.start + 1);
            largest = std::max(largest, slice.end - slice.start + 1);
            next = slice.end + 1;
        }
        EXPECT_EQ(next, end + 1) << "the slices do not reach the range's end";
        // Keeps the work even: 1000 nonces over 7 shards make six slices of 143 and one of 142.
        EXPECT_LE(largest - smallest, 1) << "slices differ by more than one nonce";
    }
}

TEST(NonceShard, ARangeSmallerThanTheShardsIsRefused)
{
    // Three nonces cannot give four shards one each. Even shard 0 is refused, although it could
    // have had a nonce, so the answer does not depend on which shard asks.
    const auto slice = shard(0, 4).sliceOf(0, 2);
    ASSERT_TRUE(std::holds_alternative<QString>(slice));
    EXPECT_EQ(std::get<QString>(slice), "The range 0 to 2 holds fewer nonces than the 4 shards");
}

TEST(NonceShard, ShardTextsReadOrSayWhatIsWrong)
{
    // Blanks around the text are ignored. "-1/4" has the right form and fails on its range,
    // whereas "1.5/4" fails on its form. For "0/0" the count is reported, not the index, since no
    // index could be right with no shards.
    const std::pair<QString, std::variant<NonceShard, QString>> cases[] = {
        {"0/1", shard(0, 1)},
        {"3/7", shard(3, 7)},
        {" 6/7 ", shard(6, 7)},
        {"7/7", QString("Shard 7 does not exist among 7 shards: they are numbered 0 to 6")},
        {"-1/4", QString("Shard -1 does not exist among 4 shards: they are numbered 0 to 3")},
        {"0/0", QString("Shard count must be at least 1")},
        {"2", QString("Shard must be I/N, the slice's number from 0 and the number of slices, such as 2/8")},
        {"a/b", QString("Shard must be I/N, the slice's number from 0 and the number of slices, such as 2/8")},
        {"1/2/3", QString("Shard must be I/N, the slice's number from 0 and the number of slices, such as 2/8")},
        {"1.5/4", QString("Shard must be I/N, the slice's number from 0 and the number of slices, such as 2/8")},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = NonceShard::parse(text);
        // The expected alternative decides which one is fetched; if parse returned the other,
        // std::get throws and the test fails.
        if (std::holds_alternative<QString>(expected))
            EXPECT_EQ(std::get<QString>(parsed), std::get<QString>(expected)) << text.toStdString();
        else
            EXPECT_EQ(std::get<NonceShard>(parsed), std::get<NonceShard>(expected)) << text.toStdString();
    }
}
