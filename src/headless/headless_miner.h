#pragma once

#include "headless/mine_options.h"
#include "headless/mine_output.h"
#include "headless/mine_state.h"
#include "models/node_settings.h"
#include "models/worker_report.h"
#include "services/nonce_allocator.h"
#include "utils/rate_meter.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

class ReceivePort;
class SendPort;
class WorkerIsolate;

// One run of the headless miner: its slice on the app's workers, or first the ticket a
// stopped run found and the node never confirmed. Progress goes to the output every
// second and to the state file every 10 s; `finished` gives the exit code.
class HeadlessMiner : public QObject {
    Q_OBJECT
public:
    static constexpr int kProgressIntervalMs = 1'000;
    static constexpr int kSaveIntervalMs = 10'000;
    // Of a node's message, the state keeps this much: its file stays small enough to read.
    static constexpr qsizetype kMostErrorCharacters = 1'000;

    enum Exit : int {
        kAccepted = 0, // or found, when not broadcasting
        kFailed = 1,
        kBadArguments = 2,
        kUsedUp = 3,
        kRefused = 4,
    };

    HeadlessMiner(MineOptions options, MineOutput& output, QObject* parent = nullptr);
    ~HeadlessMiner() override;

    // Reads the state file and goes on from it.
    void start();
    // The system asks the run to end: progress is saved and it finishes with exitCode
    // (or kFailed when the state could not be saved).
    void stop(int exitCode);

    // The node connection the options name.
    static NodeSettings nodeSettingsOf(const MineOptions& options);

signals:
    void finished(int exitCode);

private:
    struct Worker {
        WorkerIsolate* isolate = nullptr;
        ReceivePort* port = nullptr;
        SendPort* inbound = nullptr; // once the worker sent it
    };

    void _mine();
    void _spawn(int id, const NonceAllocator::Batch& batch);
    void _receive(int id, const QVariantMap& message);
    void _nextBatch(int id);
    qint64 _cellsPerBatch() const;
    void _solved(const WorkerReport& report);
    QCoro::Task<void> _broadcast();
    void _tellProgress();
    std::optional<QString> _save();
    void _saveOnSchedule();
    void _finish(MineOutput::Outcome outcome, int exitCode, const QString& error = {});
    void _endWorkers();
    QString _ticketHex() const;

    const MineOptions _options;
    MineOutput& _output;
    MineState _state;
    std::optional<NonceAllocator> _allocator;
    std::map<int, Worker> _workers;
    RateMeter _meter;
    QTimer _progressTimer;
    QTimer _saveTimer;
    // Why the found ticket is in no state file while every save since it failed.
    QString _ticketUnsaved;
    bool _ticketKept = false;
    bool _ended = false;
};
