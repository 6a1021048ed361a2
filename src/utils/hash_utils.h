#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The support ticket: its serialisation, its hash and its hex form. Stateless and
// safe to call from any thread. This is the reference form; workers scan with the
// faster TicketHasher, which must agree with it bit for bit.
class HashUtils {
public:
    // Reversed double SHA-256 of the serialised ticket: 64 lower-case hex digits.
    static QString createTicket(const QString& content, const QString& leader, qint64 height,
                                const QString& owner, qint64 rewardType, qint64 timestamp,
                                qint64 nonce);
    // The unhashed serialised ticket as lower-case hex, as the node receives it.
    static QString ticketToHex(const QString& content, const QString& leader, qint64 height,
                               const QString& owner, qint64 rewardType, qint64 timestamp,
                               qint64 nonce);
    static QByteArray serializeTicket(const QString& content, const QString& leader, qint64 height,
                                      const QString& owner, qint64 rewardType, qint64 timestamp,
                                      qint64 nonce);

    // Compact-size length then the bytes of a hex field; a leading "0x" is dropped once.
    static QByteArray serializeHexStrings(const QString& hex);
    static QByteArray writeCompactSize(quint64 count);
    // Strict hex: two digits a byte, either case; throws MinerError otherwise.
    static QByteArray decodeHex(QStringView hex);
    // Lenient hex, used only to report field lengths: drops every "0x", pads odd lengths.
    static QByteArray hexToBytes(const QString& hex);
    static QString bytesToHexString(const QByteArray& bytes);
    static QByteArray doubleSha256(const QByteArray& bytes);
    static QByteArray reverseBytes(const QByteArray& bytes);

    // A job's reward type text as the ticket's integer; throws MinerError when it is
    // not a decimal integer.
    static qint64 parseRewardType(const QString& text);

    // Whether a ticket hash starts with `difficulty` "0" digits.
    static bool meetsDifficulty(const QString& hash, int difficulty);
};
