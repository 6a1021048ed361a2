#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The platform's scheduler of named one-off background tasks. The desktop has none:
// this base class is its stand-in, where every request has no effect. Another platform,
// or a test that records the requests, puts a subclass in its place.
class BackgroundScheduler {
public:
    // What a registration does when a task of the same unique name is still pending.
    enum class ExistingTaskPolicy { Keep, Append };

    struct OneOffTask {
        QString uniqueName;
        QString taskName;
        QVariantMap inputData;
        std::chrono::milliseconds initialDelay;
        ExistingTaskPolicy existingPolicy;

        bool operator==(const OneOffTask&) const = default;
    };

    // Runs one due task; its answer is the task's success (a failed task is retried).
    using TaskHandler =
        std::function<QCoro::Task<bool>(QString taskName, std::optional<QVariantMap> inputData)>;

    static BackgroundScheduler& instance();
    static void setInstance(BackgroundScheduler* replacement);

    virtual ~BackgroundScheduler() = default;

    virtual bool isAvailable() const;
    virtual void registerDispatcher(TaskHandler handler);
    virtual QCoro::Task<void> registerOneOffTask(OneOffTask task);
};
