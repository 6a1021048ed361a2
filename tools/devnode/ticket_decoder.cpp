/*
 * Decodes a hex ticket into its fields and hashes its raw bytes. FieldReader moves a cursor
 * through the bytes, and the order of reads in decode() is the ticket's layout, so swapping two of
 * them would misread what follows.
 */
#include "ticket_decoder.h"

#include "utils/hash_utils.h"
#include "utils/miner_error.h"

namespace {

// Reads the ticket's fields in order; every read names its field so that a short or
// garbled ticket is refused with a reason the miner's developer can act on.
class FieldReader {
public:
    // Keeps a reference, so the byte array must outlive the reader; decode() holds it in a local.
    explicit FieldReader(const QByteArray& bytes) : _bytes(bytes) {}

    QString hexField(const char* field)
    {
        const quint64 size = compactSize(field);
        return HashUtils::bytesToHexString(take(size, field));
    }

    // Starts from the last byte, the most significant: bytes 01 02 give 2, then 2 << 8 | 1 = 513.
    // `size` may be at most 8.
    quint64 littleEndian(int size, const char* field)
    {
        const QByteArray bytes = take(quint64(size), field);
        quint64 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(bytes[i]);
        return value;
    }

    void expectEnd() const
    {
        if (_position != _bytes.size())
            throw MinerError(QStringLiteral("Malformed ticket: %1 unexpected bytes after the nonce")
                                 .arg(_bytes.size() - _position));
    }

private:
    // A first byte below 0xfd is the size itself; otherwise it tells how many bytes hold the size,
    // so fd 00 01 means 256.
    quint64 compactSize(const char* field)
    {
        const quint8 first = quint8(take(1, field)[0]);
        switch (first) {
        case 0xfd: return littleEndian(2, field);
        case 0xfe: return littleEndian(4, field);
        case 0xff: return littleEndian(8, field);
        default: return first;
        }
    }

    QByteArray take(quint64 count, const char* field)
    {
        // Compares with what is left instead of adding to the position, since a declared size can
        // be close to 2^64 and the sum would wrap. Passing this also makes the casts below
        // lossless.
        if (count > quint64(_bytes.size() - _position))
            throw MinerError(QStringLiteral("Malformed ticket: it ends inside the %1 field")
                                 .arg(QLatin1StringView(field)));
        const QByteArray out = _bytes.mid(_position, qsizetype(count));
        _position += qsizetype(count);
        return out;
    }

    const QByteArray& _bytes;
    qsizetype _position = 0;
};

QByteArray ticketBytes(const QString& hex)
{
    try {
        return HashUtils::decodeHex(hex);
    } catch (const MinerError& e) {
        throw MinerError(QStringLiteral("Malformed ticket: %1").arg(e.message()));
    }
}

} // namespace

nlohmann::ordered_json DecodedTicket::toJson() const
{
    return {{"hash", hash.toStdString()},   {"content", content.toStdString()},
            {"leader", leader.toStdString()}, {"height", height},
            {"owner", owner.toStdString()},   {"rewardType", rewardType},
            {"timestamp", timestamp},         {"nonce", nonce}};
}

DecodedTicket TicketDecoder::decode(const QString& hex)
{
    const QByteArray bytes = ticketBytes(hex);
    FieldReader reader(bytes);
    DecodedTicket ticket;
    ticket.content = reader.hexField("content");
    ticket.leader = reader.hexField("leader");
    ticket.height = quint32(reader.littleEndian(4, "height"));
    ticket.owner = reader.hexField("owner");
    ticket.rewardType = quint8(reader.littleEndian(1, "reward type"));
    ticket.timestamp = quint32(reader.littleEndian(4, "timestamp"));
    ticket.nonce = quint32(reader.littleEndian(4, "nonce"));
    // The hash covers the whole input, so trailing bytes would change it without showing up in any
    // field.
    reader.expectEnd();
    ticket.hash = HashUtils::bytesToHexString(HashUtils::doubleSha256(bytes));
    return ticket;
}
