#pragma once

#include "fuzz_support.h"

#include "ticket_decoder.h"
#include "utils/hash_utils.h"

#include <exception>

// What the local node decodes from a ticket must be what the miner serialised: any
// ticket the decoder accepts, written again from its fields, gives the same bytes
// (unless its length prefixes were longer than needed) and the hash the miner computes.
inline void checkDecodedTicket(const QString& hex)
{
    DecodedTicket ticket;
    try {
        ticket = TicketDecoder::decode(hex);
    } catch (const std::exception&) {
        return;
    }
    QByteArray bytes;
    try {
        bytes = HashUtils::decodeHex(hex);
    } catch (const std::exception&) {
        Fuzz::fail("the ticket decoder accepted hex that decodeHex refuses");
    }
    const QByteArray again = HashUtils::serializeTicket(ticket.content, ticket.leader, ticket.height, ticket.owner,
                                                        ticket.rewardType, ticket.timestamp, ticket.nonce);
    Fuzz::check(again.size() <= bytes.size(), "a decoded ticket serialises longer than it was");
    if (again.size() == bytes.size()) {
        Fuzz::check(again == bytes, "a decoded ticket serialises to other bytes");
        Fuzz::check(ticket.hash == HashUtils::createTicket(ticket.content, ticket.leader, ticket.height, ticket.owner,
                                                           ticket.rewardType, ticket.timestamp, ticket.nonce),
                    "the node's ticket hash differs from the miner's");
    }
    const nlohmann::ordered_json json = ticket.toJson();
    Fuzz::check(json.size() == 8 && json["hash"] == ticket.hash.toStdString(), "ticket JSON lost a field");
}
