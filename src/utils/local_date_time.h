#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <compare>
#include <optional>

// An instant with microsecond precision, shown and read as local wall-clock time.
// QDateTime stops at milliseconds, and job times round-trip through their stored
// text with microseconds, so the instant is kept as microseconds since the Unix
// epoch and QDateTime is used only for the local calendar. There is no default
// value: every record time is a real instant.
class LocalDateTime {
public:
    static LocalDateTime now();
    static constexpr LocalDateTime fromMicrosecondsSinceEpoch(qint64 microseconds)
    {
        return LocalDateTime(microseconds);
    }

    // ISO-8601: "yyyy-MM-dd", optionally followed by 'T' or ' ' and "HH:mm",
    // ":ss" and a fraction of any length (beyond microseconds it is cut off), then
    // optionally "Z", "±HH:MM", "±HHMM" or "±HH". Without a zone the text is local
    // time. Answers none for anything else.
    static std::optional<LocalDateTime> parseIso(QStringView text);

    constexpr qint64 microsecondsSinceEpoch() const { return _microseconds; }
    // Local time, milliseconds rounded down.
    QDateTime toQDateTime() const;
    // Local time as yyyy-MM-ddTHH:mm:ss.mmm, plus three microsecond digits only
    // when they are not all zero; no zone designator.
    QString toIsoText() const;

    friend constexpr auto operator<=>(LocalDateTime, LocalDateTime) = default;
    friend constexpr std::chrono::microseconds operator-(LocalDateTime later, LocalDateTime earlier)
    {
        return std::chrono::microseconds(later._microseconds - earlier._microseconds);
    }

private:
    constexpr explicit LocalDateTime(qint64 microseconds) : _microseconds(microseconds) {}

    qint64 _microseconds;
};
