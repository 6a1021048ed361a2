#pragma once

#include <QStringList>

#include <optional>

// What the command line asks before any window or profile is touched: "--help" and
// "--version" answer and end, and an option the miner does not know ends with its usage
// and status 2. Needs no display, so a packaged binary can be asked anywhere.
class CommandLine {
public:
    static constexpr int kUsageError = 2;

    // The status to end with, or none when the miner should start.
    static std::optional<int> answer(int argc, char** argv);
    // "--minimized": the start at login, into the tray where the desktop has one.
    static bool startsMinimized(const QStringList& arguments);
};
