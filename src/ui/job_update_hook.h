#pragma once

#include <QVariantMap>

#include <functional>

// The one process-wide slot through which other screens hand the home screen a job
// update (a continued job, say). The home screen fills it; it is never emptied.
class JobUpdateHook {
public:
    using Callback = std::function<void(const QVariantMap&)>;

    // Logs "Registered job update callback".
    static void setCallback(Callback callback);
    // Logs "Sending job update to callback: {jobId}" and calls the callback, or only
    // logs "No job update callback registered".
    static void send(const QVariantMap& update);
};
