#pragma once

#include "platform/background_scheduler.h"

#include <QList>

// Takes the desktop scheduler's place while it exists and keeps what it is asked to do.
class RecordingScheduler : public BackgroundScheduler {
public:
    RecordingScheduler() { setInstance(this); }
    ~RecordingScheduler() override { setInstance(nullptr); }
    RecordingScheduler(const RecordingScheduler&) = delete;
    RecordingScheduler& operator=(const RecordingScheduler&) = delete;

    bool isAvailable() const override { return true; }
    void registerDispatcher(TaskHandler handler) override { dispatcher = std::move(handler); }
    QCoro::Task<void> registerOneOffTask(OneOffTask task) override
    {
        tasks.append(std::move(task));
        co_return;
    }

    TaskHandler dispatcher;
    QList<OneOffTask> tasks;
};
