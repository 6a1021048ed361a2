#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// A broadcast ticket taken apart into its seven fields, with its hash.
struct DecodedTicket {
    QString hash; // reversed double SHA-256, as the miner computes it
    QString content;
    QString leader;
    quint32 height = 0;
    QString owner;
    quint8 rewardType = 0;
    quint32 timestamp = 0;
    quint32 nonce = 0;

    nlohmann::ordered_json toJson() const;
};

class TicketDecoder {
public:
    // Throws MinerError naming the field where the hex stops being a ticket.
    static DecodedTicket decode(const QString& hex);
};
