#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One run of a program, waited for with a bound, with what the system counted of it:
// its wall time and the most memory it held. Its address space is capped, so a program
// that reads without end fails here instead of taking the machine's memory.
struct MeasuredRun {
    static constexpr long long kAddressSpaceCap = 2LL << 30;

    std::optional<int> exitCode; // none when a signal ended it, or it was killed at the bound
    int signal = 0;
    bool timedOut = false;
    double seconds = 0;
    long long peakKilobytes = 0; // the most resident memory
    QByteArray standardOutput;
    QByteArray standardError;

    static MeasuredRun of(const QString& program, const QStringList& arguments, int timeoutMs);
    // A line for the test's output: "<what>: 0.04 s, 14.2 MB at most".
    QString figures(const QString& what) const;
};
