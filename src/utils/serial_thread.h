#pragma once

#include "utils/off_thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that runs work one piece at a time, in the order it was
// handed over, and resumes each caller on the caller's thread with the result. For
// what must stay on one thread (a database connection) and never hold up the UI.
class SerialThread {
public:
    SerialThread();
    // Runs what is queued, then joins.
    ~SerialThread();
    SerialThread(const SerialThread&) = delete;
    SerialThread& operator=(const SerialThread&) = delete;

    template<typename T>
    QCoro::Task<T> run(std::function<T()> work)
    {
        return runRelayed<T>(std::move(work), [this](std::function<void()> job) { _post(std::move(job)); });
    }

    // Queued without waiting for it; its failure is its own to handle.
    void post(std::function<void()> job) { _post(std::move(job)); }

private:
    void _post(std::function<void()> job);
    void _loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::thread _thread;
};
