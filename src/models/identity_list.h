#pragma once

#include "models/identity.h"

#include <QByteArray>
#include <QList>

// The stored form of the identity list: a compact JSON array of the identities' maps,
// in list order ("[]" when empty).
namespace IdentityList {

// The list is made to hold this many identities of the widest kind the app writes: a
// generated one with a 64-character name of three-byte characters and every figure at its
// widest takes 1,003 bytes as stored (an identity imported by its profile ID, about 440).
constexpr qsizetype kDesignedIdentities = 100'000;
constexpr qsizetype kWidestRecordBytes = 1'024;
// What the app writes and reads back, the parser's bound included: 100 MB.
constexpr qsizetype kMaxBytes = 100 * 1024 * 1024;
static_assert(kMaxBytes >= kDesignedIdentities * kWidestRecordBytes);

QByteArray encode(const QList<Identity>& identities);
// MinerError naming the entry at fault ("Stored identity 2 of 3: …"), or saying that the
// text is not whole JSON (the parser's words go to the log).
QList<Identity> parse(const QByteArray& text);

struct Salvaged {
    QList<Identity> identities;
    int unreadable = 0;
};
// What can be read of a list that does not parse whole: the entries that read, in order;
// of a list cut short or broken inside, every whole entry before the break.
Salvaged salvage(const QByteArray& text);

// The identity that counts as the default: the first flagged one, else the first.
const Identity* defaultOf(const QList<Identity>& identities);

} // namespace IdentityList
