#pragma once

#include "models/identity.h"

#include <QByteArray>
#include <QList>

// The stored form of the identity list: a compact JSON array of the identities' maps,
// in list order ("[]" when empty).
namespace IdentityList {

QByteArray encode(const QList<Identity>& identities);
// MinerError naming the entry at fault ("Stored identity 2 of 3: …").
QList<Identity> parse(const QByteArray& text);

struct Salvaged {
    QList<Identity> identities;
    int unreadable = 0;
};
// What can be read of a list that does not parse whole: the entries that read, in order.
Salvaged salvage(const QByteArray& text);

// The identity that counts as the default: the first flagged one, else the first.
const Identity* defaultOf(const QList<Identity>& identities);

} // namespace IdentityList
