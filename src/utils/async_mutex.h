#pragma once

#include <coroutine>
#include <deque>
#include <utility>

// A lock for asynchronous operations on one thread: waiters queue in arrival order
// and resume from the event loop when the holder releases it. Not re-entrant: a
// holder that locks again waits for itself.
//     auto guard = co_await _lock.lock();
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex* mutex) : _mutex(mutex) {}
        Guard(Guard&& other) noexcept : _mutex(std::exchange(other._mutex, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (_mutex)
                _mutex->unlock();
        }

    private:
        AsyncMutex* _mutex;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex& mutex) : _mutex(mutex) {}
        bool await_ready() const noexcept { return !_mutex._locked && (_mutex._locked = true); }
        void await_suspend(std::coroutine_handle<> waiter) { _mutex._waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(&_mutex); }

    private:
        AsyncMutex& _mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    LockAwaiter lock() { return LockAwaiter(*this); }
    bool isLocked() const { return _locked; }

private:
    void unlock();

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};
