#include "utils/serial_thread.h"

SerialThread::SerialThread() : _thread([this] { _loop(); }) {}

SerialThread::~SerialThread()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void SerialThread::_post(std::function<void()> job)
{
    {
        const std::lock_guard lock(_mutex);
        _queue.push_back(std::move(job));
    }
    _wake.notify_one();
}

void SerialThread::_loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return !_queue.empty() || _stopping; });
            if (_queue.empty())
                return;
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        job();
    }
}
