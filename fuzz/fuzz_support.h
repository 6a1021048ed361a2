#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

// Shared by the fuzz targets: one setup for the process and the checks every target
// makes. A failed check aborts, which libFuzzer and the replay driver report as a
// finding with the input that caused it.
namespace Fuzz {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// The app's own log lines are noise at millions of runs. A Qt warning, though, means
// the code misused Qt (a bad argument, a missing placeholder), so it is a finding.
inline void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::fprintf(stderr, "Qt message during fuzzing: %s\n", qPrintable(message));
    std::abort();
}

// Times are written as local text without a zone, so in a zone with daylight saving
// the repeated autumn hour cannot read back to the same instant; UTC keeps the
// save-and-reload checks about the code, not about the calendar.
inline void setUp()
{
    qputenv("TZ", "UTC");
    tzset();
    qInstallMessageHandler(messageHandler);
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// How deeply a parsed value nests arrays and objects, without recursing: the values
// checked here may nest as deep as the input allows.
inline int depthOf(const nlohmann::ordered_json& value)
{
    int deepest = 0;
    std::vector<std::pair<const nlohmann::ordered_json*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *current)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

// The text a store writes for a list of records: a JSON array of each record's form.
template<typename Records, typename Write>
QString listText(const Records& records, Write write)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records)
        array.push_back(write(record));
    return QString::fromStdString(array.dump());
}

} // namespace Fuzz
