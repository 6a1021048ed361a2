#include "utils/async_mutex.h"

#include <QTimer>

void AsyncMutex::unlock()
{
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop so
    // the releasing operation finishes first and stacks never nest.
    const std::coroutine_handle<> next = _waiters.front();
    _waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}
