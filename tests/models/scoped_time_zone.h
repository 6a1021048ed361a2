#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Central European rules as a POSIX TZ string, so no time zone database is needed:
// UTC+1, and UTC+2 from the last Sunday of March 02:00 to the last Sunday of
// October 03:00.
inline constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Pins the process's local time zone while it exists, so local-time texts do not
// depend on the machine running the tests.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
        : _hadZone(qEnvironmentVariableIsSet("TZ")), _previousZone(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_hadZone)
            qputenv("TZ", _previousZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool _hadZone;
    QByteArray _previousZone;
};
