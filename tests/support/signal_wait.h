#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until the condition holds or the timeout passes; answers the
// condition. Tests synchronise on this, never on sleeps. The default limit only
// bounds a failure, so it is generous: a loaded machine stretches a password hash or
// a keyring write to seconds. Waits that expect nothing to happen pass their own.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20'000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop; // sleeps until an event arrives or 5 ms pass
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

#include "platform/preferences_store.h"

// Until the preferences store has written every change, and what waited for those
// writes has gone on: a service must not go while a write it waits for is under way.
inline bool waitForPreferenceWrites()
{
    return waitUntil([] { return !PreferencesStore::instance().isWriting(); });
}
