#pragma once

#include <qcoro/qcorotask.h>

// The switch for mining in the background, on while jobs run. The desktop has no
// background scheduler, so it only keeps the flag and holds the wake lock meanwhile.
class BackgroundMiningService {
public:
    // The application's one instance; tests make their own.
    static BackgroundMiningService& instance();

    QCoro::Task<void> init();
    // False, changing nothing, when the service already runs.
    QCoro::Task<bool> startService();
    // False, changing nothing, when the service does not run.
    QCoro::Task<bool> stopService();
    QCoro::Task<bool> isServiceRunning();

private:
    bool _isRunning = false;
};
