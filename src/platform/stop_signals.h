#pragma once

#include <QObject>

class QSocketNotifier;

// The system's requests to stop a program without a window (SIGTERM from a scheduler or
// `kill`, SIGINT from Ctrl+C; on Windows the console's Ctrl+C, close and shut-down),
// told on the main thread where it is safe to save and exit. One at a time per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int kTerminatedExit = 143; // 128 + SIGTERM, as shells report it
    static constexpr int kInterruptedExit = 130; // 128 + SIGINT

    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    // The exit code the request calls for.
    void stopRequested(int exitCode);

private:
    void _readPending();

    QSocketNotifier* _notifier = nullptr;
};
