#pragma once

#include <QObject>

class QSocketNotifier;

// The system's requests to stop a program (SIGTERM from a log-out, a shut-down, a scheduler
// or `kill`, SIGINT from Ctrl+C, SIGHUP from a closed terminal; on Windows the console's
// Ctrl+C, close and shut-down), told on the main thread where it is safe to save and exit.
// A signal the process was started ignoring (nohup, a shell's background job) stays
// ignored. One at a time per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int kTerminatedExit = 143; // 128 + SIGTERM, as shells report it
    static constexpr int kInterruptedExit = 130; // 128 + SIGINT
    static constexpr int kHangUpExit = 129; // 128 + SIGHUP

    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    // The exit code the request calls for.
    void stopRequested(int exitCode);

private:
    void _readPending();

    QSocketNotifier* _notifier = nullptr;
};
