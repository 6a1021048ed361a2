// Tickets between the miner and the local node: hex the node decodes, and tickets the
// miner builds from fields, which the node must read back field for field and the
// worker's fast hasher must hash as the reference does.
//
// Input: height, timestamp and nonce (4 bytes each), reward type, two bytes that
// split the rest into content, leader and owner, and one byte of flags; the whole
// input is also tried as ticket hex.
#include "fuzz_support.h"
#include "ticket_checks.h"

#include "utils/ticket_hasher.h"

#include <QtEndian>

#include <exception>

namespace {

struct Fields {
    quint32 height;
    quint32 timestamp;
    quint32 nonce;
    quint8 rewardType;
    QByteArray content;
    QByteArray leader;
    QByteArray owner;
    bool prefixed;  // "0x" in front of the content, as jobs may have it
    bool upperCase; // hex digits in capitals, which the decoders accept
};

constexpr size_t kHeader = 16;

Fields fieldsOf(const uint8_t* data, size_t size)
{
    const QByteArray rest = Fuzz::bytes(data + kHeader, size - kHeader);
    const qsizetype first = rest.isEmpty() ? 0 : data[13] % (rest.size() + 1);
    const qsizetype second = first + (rest.size() - first == 0 ? 0 : data[14] % (rest.size() - first + 1));
    return Fields{.height = qFromLittleEndian<quint32>(data),
                  .timestamp = qFromLittleEndian<quint32>(data + 4),
                  .nonce = qFromLittleEndian<quint32>(data + 8),
                  .rewardType = data[12],
                  .content = rest.left(first),
                  .leader = rest.mid(first, second - first),
                  .owner = rest.mid(second),
                  .prefixed = (data[15] & 1) != 0,
                  .upperCase = (data[15] & 2) != 0};
}

QString hexOf(const QByteArray& bytes, bool upperCase)
{
    const QString hex = HashUtils::bytesToHexString(bytes);
    return upperCase ? hex.toUpper() : hex;
}

void checkBuiltTicket(const Fields& f)
{
    const QString content = (f.prefixed ? QStringLiteral("0x") : QString()) + hexOf(f.content, f.upperCase);
    const QString leader = hexOf(f.leader, f.upperCase);
    const QString owner = hexOf(f.owner, f.upperCase);

    const QString hex = HashUtils::bytesToHexString(
        HashUtils::serializeTicket(content, leader, f.height, owner, f.rewardType, f.timestamp, f.nonce));
    DecodedTicket ticket;
    try {
        ticket = TicketDecoder::decode(hex);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fuzz::fail("the node refused a ticket the miner built");
    }
    Fuzz::check(ticket.content == HashUtils::bytesToHexString(f.content), "the node read another content");
    Fuzz::check(ticket.leader == HashUtils::bytesToHexString(f.leader), "the node read another leader");
    Fuzz::check(ticket.owner == HashUtils::bytesToHexString(f.owner), "the node read another owner");
    Fuzz::check(ticket.height == f.height && ticket.rewardType == f.rewardType && ticket.timestamp == f.timestamp
                    && ticket.nonce == f.nonce,
                "the node read other numbers");
    const QString hash = HashUtils::createTicket(content, leader, f.height, owner, f.rewardType, f.timestamp, f.nonce);
    Fuzz::check(ticket.hash == hash, "the node's ticket hash differs from the miner's");

    TicketHasher hasher(content, leader, f.height, owner, f.rewardType);
    const TicketHasher::Digest digest = hasher.digest(f.timestamp, f.nonce);
    Fuzz::check(TicketHasher::hashText(digest) == hash, "the fast hasher disagrees with the reference hash");
    for (int difficulty = -1; difficulty <= 66; ++difficulty)
        Fuzz::check(TicketHasher::meetsDifficulty(digest, difficulty) == HashUtils::meetsDifficulty(hash, difficulty),
                    "the fast difficulty test disagrees with the reference");
    // The hasher is reused for every nonce of a job: a second attempt must not see the first.
    const quint32 next = f.nonce + 1;
    const QString nextHash = HashUtils::createTicket(content, leader, f.height, owner, f.rewardType, f.timestamp, next);
    Fuzz::check(TicketHasher::hashText(hasher.digest(f.timestamp, next)) == nextHash,
                "the fast hasher disagrees on its second attempt");
    // The worker hashes nonces two at a time, and CPUs without the SHA extensions use OpenSSL.
    const auto pair = hasher.digest2(f.timestamp, f.nonce, next);
    Fuzz::check(TicketHasher::hashText(pair[0]) == hash && TicketHasher::hashText(pair[1]) == nextHash,
                "the fast hasher disagrees on a pair of nonces");
    TicketHasher fallback(content, leader, f.height, owner, f.rewardType, TicketHasher::Backend::OpenSsl);
    Fuzz::check(TicketHasher::hashText(fallback.digest(f.timestamp, f.nonce)) == hash,
                "the OpenSSL fallback disagrees with the reference hash");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkDecodedTicket(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (size >= kHeader)
        checkBuiltTicket(fieldsOf(data, size));
    return 0;
}
