#include "headless/mine_output.h"

#include <QIODevice>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

double percentOf(const MineOutput::Progress& p)
{
    const double size = double(p.sliceEnd - p.sliceStart + 1);
    return size > 0 ? 100.0 * double(p.tried) / size : 100.0;
}

QString endingText(const MineOutput::Ending& e)
{
    using O = MineOutput::Outcome;
    switch (e.outcome) {
    case O::Accepted:
        if (!e.unsaved.isEmpty())
            return QStringLiteral("Ticket found and accepted by the node (its hash %1). It could not be kept in the "
                                  "state file: %2").arg(e.nodeHash, e.unsaved);
        return QStringLiteral("Ticket found and accepted by the node (its hash %1).").arg(e.nodeHash);
    case O::Found:
        return QStringLiteral("Ticket found; it was not broadcast.");
    case O::Refused:
        if (!e.unsaved.isEmpty())
            return QStringLiteral("Ticket found, but the node did not take it: %1. It could not be kept in the state "
                                  "file either: %2 It is printed below and nowhere else: send it yourself, or run "
                                  "again with the same --state to search again from the last saved progress.")
                .arg(e.error, e.unsaved);
        return QStringLiteral("Ticket found, but the node did not take it: %1. It is kept in the state file; "
                              "run again with the same --state to broadcast it again.").arg(e.error);
    case O::UsedUp:
        return QStringLiteral("Every nonce of the slice was tried without a ticket.");
    case O::Stopped:
        return QStringLiteral("Stopped; the progress is kept in the state file for the next run.");
    case O::Error:
        break;
    }
    return QStringLiteral("Mining failed: %1").arg(e.error);
}

} // namespace

MineOutput::MineOutput(QIODevice& device, bool json) : _device(device), _json(json) {}

QString MineOutput::nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Accepted: return QStringLiteral("accepted");
    case Outcome::Found: return QStringLiteral("found");
    case Outcome::Refused: return QStringLiteral("refused");
    case Outcome::UsedUp: return QStringLiteral("used-up");
    case Outcome::Stopped: return QStringLiteral("stopped");
    case Outcome::Error: break;
    }
    return QStringLiteral("error");
}

QString MineOutput::rateText(double perSecond)
{
    const QLocale c = QLocale::c();
    if (perSecond >= 1e6)
        return c.toString(perSecond / 1e6, 'f', 2) + QStringLiteral(" MH/s");
    if (perSecond >= 1e3)
        return c.toString(perSecond / 1e3, 'f', 1) + QStringLiteral(" kH/s");
    return c.toString(perSecond, 'f', 0) + QStringLiteral(" H/s");
}

QString MineOutput::durationText(double seconds)
{
    const qint64 s = std::llround(seconds);
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min").arg(std::llround(seconds / 60));
    if (s < 48 * 3600)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
    return QStringLiteral("%1 days").arg(std::llround(seconds / 86400));
}

QString MineOutput::progressLine(const Progress& p)
{
    const QString eta = p.etaSeconds ? QStringLiteral("a ticket in about %1 on average").arg(durationText(*p.etaSeconds))
                                     : QStringLiteral("no rate yet");
    return QStringLiteral("%1 · nonce %2 · %3 · %4% of the slice")
        .arg(rateText(p.rate), QLocale::c().toString(p.nonce), eta, QLocale::c().toString(percentOf(p), 'f', 1));
}

void MineOutput::progress(const Progress& p)
{
    if (!_json) {
        // Back to the line's start and clear it: the new line may be shorter.
        write(QStringLiteral("\r") + progressLine(p) + QStringLiteral("\x1b[K"));
        _lineOpen = true;
        return;
    }
    Json line{{"event", "progress"}, {"nonce", p.nonce}, {"tried", p.tried},
              {"percent", std::round(percentOf(p) * 1000) / 1000}, {"rate", std::round(p.rate)},
              {"eta_seconds", nullptr}, {"slice_start", p.sliceStart}, {"slice_end", p.sliceEnd}};
    if (p.etaSeconds)
        line["eta_seconds"] = std::round(*p.etaSeconds);
    write(QString::fromStdString(line.dump()) + u'\n');
}

void MineOutput::ending(const Ending& e)
{
    if (!_json) {
        QString text = _lineOpen ? QStringLiteral("\n") : QString();
        text += endingText(e) + u'\n';
        if (e.ticket) {
            text += QStringLiteral("Nonce %1, second %2, hash %3\nTicket: %4\n")
                        .arg(e.ticket->nonce).arg(e.ticket->timestamp).arg(e.ticket->hash, e.ticketHex);
        }
        write(text);
        return;
    }
    Json line{{"event", "outcome"}, {"outcome", nameOf(e.outcome).toStdString()}, {"exit_code", e.exitCode}};
    if (e.ticket) {
        line["nonce"] = e.ticket->nonce;
        line["hash"] = e.ticket->hash.toStdString();
        line["timestamp"] = e.ticket->timestamp;
        line["ticket"] = e.ticketHex.toStdString();
    }
    if (!e.nodeHash.isEmpty())
        line["node_hash"] = e.nodeHash.toStdString();
    if (!e.error.isEmpty())
        line["error"] = e.error.toStdString();
    if (!e.unsaved.isEmpty() && e.outcome != Outcome::Error)
        line["state_error"] = e.unsaved.toStdString();
    write(QString::fromStdString(line.dump()) + u'\n');
}

void MineOutput::write(const QString& text)
{
    _device.write(text.toUtf8());
}
