#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>

#ifdef Q_OS_LINUX
class QDBusConnection;
#endif

// Keeps the computer from going to sleep on its own while held. Linux asks the desktop's
// power manager over the session bus and, failing that, logind over the system bus;
// Windows marks the calling thread's execution state. Both calls fail with MinerError.
// Holding twice keeps the one inhibitor; releasing what is not held does nothing.
class SleepInhibitor {
public:
    static constexpr const char* kApplicationName = "Quorix Miner";

    // The platform's own (on Linux the user's session bus and the system bus), unless a
    // test put another in its place.
    static SleepInhibitor& instance();
    static void setInstance(SleepInhibitor* replacement);

#ifdef Q_OS_LINUX
    SleepInhibitor(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);
#else
    SleepInhibitor();
#endif
    virtual ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    virtual QCoro::Task<void> inhibit(QString why);
    virtual QCoro::Task<void> release();

private:
    // Made on first use, in the platform's source.
    static SleepInhibitor& _platformInstance();

    struct Platform;
    std::unique_ptr<Platform> _platform;
};
