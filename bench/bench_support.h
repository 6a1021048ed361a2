#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <time.h>

// User and system time the whole process has used so far, in seconds.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time the calling thread has used so far, in seconds.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// VmRSS or VmHWM of this process, in kB.
inline qint64 memoryKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// How late a 10 ms precise timer on the UI thread fires at worst, and the highest
// resident memory read at its ticks, from its making on.
class UiStallProbe {
public:
    UiStallProbe() : _rssMaxKb(memoryKb("VmRSS"))
    {
        _clock.start();
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _worstLateNs = std::max(_worstLateNs, now - _lastNs - 10'000'000);
            _lastNs = now;
            _rssMaxKb = std::max(_rssMaxKb, memoryKb("VmRSS"));
        });
        _timer.start(10);
    }
    double worstLateMs() const { return double(_worstLateNs) / 1e6; }
    qint64 rssMaxKb() const { return std::max(_rssMaxKb, memoryKb("VmRSS")); }

private:
    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _lastNs = 0;
    qint64 _worstLateNs = 0;
    qint64 _rssMaxKb;
};
