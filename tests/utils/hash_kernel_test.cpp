#include "utils/hash_kernel.h"
#include "utils/hash_utils.h"
#include "utils/sha256_scalar.h"
#include "utils/ticket_scanner.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EveryKernel : public testing::TestWithParam<const HashKernel*> {
protected:
    void SetUp() override
    {
        if (!GetParam()->cpuHasIt())
            GTEST_SKIP() << "this CPU cannot run " << GetParam()->name;
    }
    const HashKernel& kernel() const { return *GetParam(); }
};

std::string kernelName(const testing::TestParamInfo<const HashKernel*>& info)
{
    std::string name = info.param->name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

struct Ticket {
    QString content, leader, owner;
    qint64 height;
    qint64 rewardType;
};

QString randomHex(QRandomGenerator& random, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(random.bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Random fields; the lengths put the timestamp and nonce in the usual place (88 bytes),
// in the same place of a later block (152 bytes), and at offsets no fast kernel is for.
std::vector<Ticket> sampleTickets()
{
    QRandomGenerator random(37);
    std::vector<Ticket> tickets;
    const int lengths[][3] = {{32, 20, 20}, {32, 20, 20}, {32, 20, 84}, {32, 21, 20}, {32, 20, 27},
                              {32, 1, 1},   {0, 0, 0},    {32, 40, 60}, {33, 20, 20}};
    for (const auto& [content, leader, owner] : lengths) {
        tickets.push_back({"0x" + randomHex(random, content), randomHex(random, leader), randomHex(random, owner),
                           random.bounded(1 << 30), random.bounded(2)});
    }
    return tickets;
}

TicketTemplate templateOf(const Ticket& t)
{
    return TicketTemplate(t.content, t.leader, t.height, t.owner, t.rewardType);
}

// The digest's last word as the reference has it: the hash text's first 8 digits, reversed.
std::uint32_t referenceLastWord(const Ticket& t, qint64 timestamp, qint64 nonce)
{
    const QByteArray hash = QByteArray::fromHex(
        HashUtils::createTicket(t.content, t.leader, t.height, t.owner, t.rewardType, timestamp, nonce).toLatin1());
    return qFromLittleEndian<quint32>(hash.constData());
}

// Every nonce of [first, first + count) whose last word has `bit` clear, by the kernel.
std::vector<qint64> clearOf(const HashKernel& kernel, const TicketTemplate& ticket, qint64 timestamp,
                            qint64 first, qint64 count, std::uint32_t mask)
{
    std::vector<qint64> found;
    qint64 tried = 0;
    while (tried < count) {
        const auto share = std::uint32_t(count - tried);
        const std::uint32_t offset =
            kernel.firstCandidate(ticket, std::uint32_t(timestamp), std::uint32_t(first + tried), share, mask);
        // Lanes past the end of a run are no attempts: none of them is ever answered.
        EXPECT_LE(offset, share) << kernel.name;
        if (offset < share)
            found.push_back(first + tried + offset);
        tried += qint64(offset) + 1;
    }
    return found;
}

// The last word the kernel computed for each nonce, read back one bit at a time.
std::vector<std::uint32_t> kernelLastWords(const HashKernel& kernel, const TicketTemplate& ticket, qint64 timestamp,
                                           qint64 first, qint64 count)
{
    std::vector<std::uint32_t> words(size_t(count), 0xffffffff);
    for (int bit = 0; bit < 32; ++bit) {
        for (const qint64 nonce : clearOf(kernel, ticket, timestamp, first, count, 1u << bit))
            words[size_t(nonce - first)] &= ~(1u << bit);
    }
    return words;
}

} // namespace

// The word each kernel tests is the reference digest's, for every nonce of runs that
// start and end at every lane position, across the 32-bit wrap and a second boundary.
TEST_P(EveryKernel, ComputesTheReferenceDigestWordForEveryNonceAndLane)
{
    const qint64 timestamps[] = {1'734'000'000 - 1, 1'734'000'000, 4'294'967'295LL};
    const struct { qint64 first, count; } runs[] = {
        {0, 1}, {0, 17}, {7, 9}, {15, 2}, {16, 33}, {4'294'967'295LL - 20, 21}, {4'294'967'295LL - 12, 27},
        {4'294'967'296LL + 3, 5}, {123'456'789, 40}};
    int fast = 0;
    for (const Ticket& t : sampleTickets()) {
        const TicketTemplate ticket = templateOf(t);
        if (!kernel().fits(ticket))
            continue;
        ++fast;
        for (const qint64 timestamp : timestamps) {
            for (const auto& run : runs) {
                const auto words = kernelLastWords(kernel(), ticket, timestamp, run.first, run.count);
                for (qint64 i = 0; i < run.count; ++i) {
                    ASSERT_EQ(words[size_t(i)], referenceLastWord(t, timestamp, run.first + i))
                        << kernel().name << " owner bytes " << t.owner.size() / 2 << " ts " << timestamp
                        << " nonce " << run.first + i;
                }
            }
        }
    }
    // The usual ticket and its 152-byte form are the fast kernels' layout; the rest are not.
    EXPECT_EQ(fast, kernel().fits(templateOf({"", "", "", 0, 0})) ? 9 : 3);
}

// Whichever kernel runs, a ticket the scanner answers has createTicket's hash, for the
// usual layout and for the ones it leaves to the portable kernel.
TEST_P(EveryKernel, ScannerAnswersTicketsWithTheReferenceHash)
{
    for (const Ticket& t : sampleTickets()) {
        const TicketScanner scanner(templateOf(t), kernel());
        EXPECT_EQ(scanner.kernel().name, std::string(kernel().fits(scanner.ticket()) ? kernel().name : "portable"));
        const qint64 timestamp = 1'734'000'000;
        const TicketScanner::Result result = scanner.scan(timestamp, 4'294'967'290LL, 5'000, 2);
        ASSERT_TRUE(result.nonce.has_value());
        EXPECT_EQ(result.tried, *result.nonce - 4'294'967'290LL + 1);
        const QString hash = HashUtils::createTicket(t.content, t.leader, t.height, t.owner, t.rewardType, timestamp, *result.nonce);
        EXPECT_EQ(TicketHasher::hashText(result.digest), hash);
        EXPECT_TRUE(hash.startsWith(QLatin1String("00")));
        for (qint64 n = 4'294'967'290LL; n < *result.nonce; ++n)
            EXPECT_FALSE(HashUtils::createTicket(t.content, t.leader, t.height, t.owner, t.rewardType, timestamp, n)
                             .startsWith(QLatin1String("00")));
    }
}

TEST_P(EveryKernel, DifficultyZeroTakesTheFirstNonceAndBeyond64NoneOfTheBatch)
{
    const TicketScanner scanner(templateOf(sampleTickets()[0]), kernel());
    const TicketScanner::Result first = scanner.scan(1'734'000'000, 99, 1'000, 0);
    EXPECT_EQ(first.nonce, 99);
    EXPECT_EQ(first.tried, 1);
    const TicketScanner::Result none = scanner.scan(1'734'000'000, 99, 1'001, 65);
    EXPECT_FALSE(none.nonce.has_value());
    EXPECT_EQ(none.tried, 1'001);
}

namespace {

constexpr qint64 kMillion = 1'000'000;
constexpr qint64 kWideFirst = 4'294'967'296LL - 400'000; // the run wraps round 32 bits
constexpr qint64 kWideTimestamp = 1'734'000'123;

// For each nonce of the wide run, how many leading "0" digits its ticket hash has, by
// Qt's SHA-256 over the serialised ticket (createTicket's own way, without its text).
const std::vector<std::uint8_t>& referenceZeros()
{
    static const std::vector<std::uint8_t> zeros = [] {
        const Ticket t = sampleTickets()[0];
        QByteArray bytes = HashUtils::serializeTicket(t.content, t.leader, t.height, t.owner, t.rewardType, kWideTimestamp, 0);
        std::vector<std::uint8_t> out(static_cast<size_t>(kMillion));
        for (qint64 i = 0; i < kMillion; ++i) {
            qToLittleEndian(quint32(kWideFirst + i), bytes.data() + bytes.size() - 4);
            const QByteArray once = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
            const QByteArray twice = QCryptographicHash::hash(once, QCryptographicHash::Sha256);
            std::uint8_t digits = 0;
            for (int b = 31; b >= 0 && digits % 2 == 0 && digits < 64; --b) {
                const auto byte = std::uint8_t(twice[b]);
                digits += byte == 0 ? 2 : (byte & 0xf0) == 0 ? 1 : 0;
                if (byte != 0)
                    break;
            }
            out[size_t(i)] = digits;
        }
        return out;
    }();
    return zeros;
}

} // namespace

// A million nonces at difficulties 1 to 6: the kernel finds exactly the reference's hits.
TEST_P(EveryKernel, FindsExactlyTheReferenceHitsOverAMillionNonces)
{
    const std::vector<std::uint8_t>& zeros = referenceZeros();
    const TicketScanner scanner(templateOf(sampleTickets()[0]), kernel());
    ASSERT_EQ(scanner.kernel().name, std::string(kernel().name));
    for (int difficulty = 1; difficulty <= 6; ++difficulty) {
        std::vector<qint64> expected, found;
        for (qint64 i = 0; i < kMillion; ++i) {
            if (zeros[size_t(i)] >= difficulty)
                expected.push_back(kWideFirst + i);
        }
        qint64 tried = 0;
        while (tried < kMillion) {
            const TicketScanner::Result r = scanner.scan(kWideTimestamp, kWideFirst + tried, kMillion - tried, difficulty);
            tried += r.tried;
            if (r.nonce)
                found.push_back(*r.nonce);
        }
        EXPECT_EQ(tried, kMillion);
        ASSERT_EQ(found, expected) << kernel().name << " at difficulty " << difficulty;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, testing::ValuesIn(HashKernels::all()), kernelName);

TEST(HashKernels, ZeroMaskCoversTheHashTextsFirstDigits)
{
    // The hash text begins with the last word's low byte: its high digit, then its low one.
    EXPECT_EQ(HashKernels::zeroMask(0), 0u);
    EXPECT_EQ(HashKernels::zeroMask(1), 0x000000f0u);
    EXPECT_EQ(HashKernels::zeroMask(2), 0x000000ffu);
    EXPECT_EQ(HashKernels::zeroMask(3), 0x0000f0ffu);
    EXPECT_EQ(HashKernels::zeroMask(7), 0xf0ffffffu);
    EXPECT_EQ(HashKernels::zeroMask(8), 0xffffffffu);
    EXPECT_EQ(HashKernels::zeroMask(40), 0xffffffffu);
}
