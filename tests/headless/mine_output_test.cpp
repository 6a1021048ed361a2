// How a run's end reads on a terminal: a ticket that no state file holds is never told
// as kept there.
#include "headless/mine_output.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QString endingOf(const MineOutput::Ending& ending)
{
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    MineOutput(device, false).ending(ending);
    return QString::fromUtf8(device.data());
}

const MineState::Ticket kTicket{.nonce = 42, .hash = "000000ab", .timestamp = 1'750'000'000};
const QString kFull = QStringLiteral("The disk is full: /s/state.json was not changed. Free some space and try again.");

} // namespace

TEST(MineOutput, ATicketNoStateFileHoldsIsToldAsOnlyPrinted)
{
    using O = MineOutput::Outcome;
    const struct {
        MineOutput::Ending ending;
        QString first; // the first line
    } cases[] = {
        {{.outcome = O::Refused, .exitCode = 4, .ticket = kTicket, .ticketHex = "20ee", .error = "Node error: down"},
         "Ticket found, but the node did not take it: Node error: down. It is kept in the state file; run again with "
         "the same --state to broadcast it again."},
        {{.outcome = O::Refused, .exitCode = 4, .ticket = kTicket, .ticketHex = "20ee", .error = "Node error: down",
          .unsaved = kFull},
         "Ticket found, but the node did not take it: Node error: down. It could not be kept in the state file either: "
             + kFull + " It is printed below and nowhere else: send it yourself, or run again with the same --state "
                       "to search again from the last saved progress."},
        {{.outcome = O::Accepted, .exitCode = 0, .ticket = kTicket, .ticketHex = "20ee", .nodeHash = "000000ab",
          .unsaved = kFull},
         "Ticket found and accepted by the node (its hash 000000ab). It could not be kept in the state file: " + kFull},
    };
    for (const auto& c : cases) {
        const QStringList lines = endingOf(c.ending).split(u'\n');
        EXPECT_EQ(lines.value(0).toStdString(), c.first.toStdString());
        EXPECT_EQ(lines.value(2).toStdString(), "Ticket: 20ee") << "the ticket is printed";
    }
}
