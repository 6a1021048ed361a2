#pragma once

#include <QString>
#include <QTime>

#include <optional>
#include <variant>

// The daily window in which mining may run, as "22:00-07:00"; a window may cross
// midnight. The empty text is every hour of the day.
class MiningHours {
public:
    MiningHours() = default;
    // A sentence saying what is wrong with any other text.
    static std::variant<MiningHours, QString> parse(const QString& text);

    bool isAlways() const { return !_start; }
    bool contains(QTime time) const;
    // When the window opens next; none when it is always open.
    std::optional<QTime> start() const { return _start; }
    // "22:00-07:00", or empty for always.
    QString text() const;

    bool operator==(const MiningHours&) const = default;

private:
    MiningHours(QTime start, QTime end) : _start(start), _end(end) {}

    std::optional<QTime> _start;
    QTime _end;
};
