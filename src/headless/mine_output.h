#pragma once

#include "headless/mine_state.h"

#include <QString>

#include <optional>

class QIODevice;

// What the headless miner tells while it runs and when it ends: on a terminal one line
// that keeps being redrawn and a few closing lines; for a scheduler's log or a script,
// one JSON object per line.
class MineOutput {
public:
    struct Progress {
        qint64 nonce; // the highest tried
        qint64 tried; // nonces of the slice tried, over every run on the same state
        qint64 sliceStart;
        qint64 sliceEnd;
        double rate; // attempts a second, all workers
        std::optional<double> etaSeconds{}; // to a ticket, on average
    };

    enum class Outcome { Accepted, Found, Refused, UsedUp, Stopped, Error };
    struct Ending {
        Outcome outcome;
        int exitCode;
        std::optional<MineState::Ticket> ticket{};
        QString ticketHex{};
        QString nodeHash{};
        QString error{};
        QString unsaved{}; // why the found ticket is in no state file, when it is not
    };

    MineOutput(QIODevice& device, bool json);

    void progress(const Progress& progress);
    void ending(const Ending& ending);

    // "accepted", "found", "refused", "used-up", "stopped", "error".
    static QString nameOf(Outcome outcome);
    static QString progressLine(const Progress& progress);
    static QString rateText(double perSecond);
    static QString durationText(double seconds);

private:
    void write(const QString& text);

    QIODevice& _device;
    bool _json;
    bool _lineOpen = false; // a terminal's progress line waits to be replaced
};
