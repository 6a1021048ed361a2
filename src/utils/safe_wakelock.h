#pragma once

#include <qcoro/qcorotask.h>

// The wake lock, switched off on purpose: keeping the machine awake is left to the
// user, so requests are only logged. Callers still bracket their work with it, which
// keeps them ready for a real lock.
class SafeWakelock {
public:
    static QCoro::Task<void> enable();
    static QCoro::Task<void> disable();
    static void setBackgroundContext(bool isBackground);

private:
    static inline bool _isBackgroundContext = false;
};
