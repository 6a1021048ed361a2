/*
 * Checks that wishes to hold the wake lock turn into no more inhibitor calls than needed, one at a
 * time, and that a refused hold is logged once. SafeWakelock is static and reaches its inhibitor
 * through SleepInhibitor::setInstance, so a test installs one first and withdraws its wish before
 * that object goes. The first test answers calls by hand through a timer; the second lets real bus
 * calls fail and reads the log. In both, settled() tells when nothing is under way.
 */
#include "platform/sleep_inhibitor.h"
#include "support/log_capture.h"
#include "support/signal_wait.h"
#include "utils/miner_error.h"
#include "utils/safe_wakelock.h"

#include <QDBusConnection>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <initializer_list>

namespace {

// An inhibitor whose calls end only when the test answers them, so requests can pile
// up behind one in flight. Records the calls, and whether two were ever under way.
class ScriptedInhibitor : public SleepInhibitor {
public:
    ScriptedInhibitor() : SleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus())
    {
        _answer.setSingleShot(true);
        SleepInhibitor::setInstance(this);
    }
    ~ScriptedInhibitor() override { SleepInhibitor::setInstance(nullptr); }

    QCoro::Task<void> inhibit(QString) override
    {
        // A QCoro task runs at once up to its first suspension, so the call is on record before
        // the caller gets control back. The held count changes only after the answer.
        auto answered = _call(QStringLiteral("inhibit"));
        co_await std::move(answered);
        ++held;
    }
    QCoro::Task<void> release() override
    {
        auto answered = _call(QStringLiteral("release"));
        co_await std::move(answered);
        --held;
    }

    // Answers calls until the wake lock has nothing more under way.
    bool answerUntilSettled()
    {
        return waitUntil([&] {
            // A pass arms at most one answer, which fires from the event loop. A follow-up call
            // set off by that answer is picked up by a later pass.
            if (_inFlight && !_answer.isActive())
                _answer.start(0);
            return SafeWakelock::settled();
        });
    }

    QStringList calls;
    int held = 0;
    bool overlapped = false;

private:
    QCoro::Task<void> _call(QString name)
    {
        // Read before this call marks itself as in flight, and never reset, so one overlap is
        // remembered to the end.
        overlapped = overlapped || _inFlight;
        _inFlight = true;
        calls << name;
        co_await qCoro(&_answer, &QTimer::timeout);
        _inFlight = false;
    }

    QTimer _answer;
    bool _inFlight = false;
};

} // namespace

TEST(SafeWakelock, RequestsWhileACallIsUnderWayWaitForItAndLeaveAtMostOneHeld)
{
    const struct {
        std::initializer_list<bool> requests; // all made while the first call is under way
        QStringList calls;
        int held;
    } cases[] = {
        {{true, false}, {"inhibit", "release"}, 0},
        {{true, false, true}, {"inhibit"}, 1},
        {{true, false, true, false}, {"inhibit", "release"}, 0},
        {{true, true}, {"inhibit"}, 1},
        {{false}, {}, 0},
    };
    for (const auto& c : cases) {
        ScriptedInhibitor inhibitor;
        // No event loop runs between the requests, so the later ones find the first call
        // unanswered. After true, false, true the last wish is what that call already brings, and
        // no second call follows.
        for (const bool wanted : c.requests)
            SafeWakelock::hold(wanted);
        ASSERT_TRUE(inhibitor.answerUntilSettled());
        EXPECT_EQ(inhibitor.calls, c.calls);
        EXPECT_EQ(inhibitor.held, c.held);
        EXPECT_FALSE(inhibitor.overlapped) << "two calls were under way at once";

        // The wake lock's state outlives this inhibitor, so a held lock is released while there is
        // still someone to answer, and the next case starts from nothing.
        SafeWakelock::hold(false);
        ASSERT_TRUE(inhibitor.answerUntilSettled());
        EXPECT_EQ(inhibitor.held, 0);
    }
}

// The private session bus has neither a power manager nor logind.
TEST(SafeWakelockOnTheBus, AHoldNobodyGrantsIsLoggedOnceAndTriedAgainOnlyWhenWantedAnew)
{
    SleepInhibitor nobody(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    SleepInhibitor::setInstance(&nobody);
    LogCapture log;
    const auto refusals = [&] { return log.lines().filter("Could not keep the computer awake: "); };

    SafeWakelock::hold(true);
    ASSERT_TRUE(waitUntil(SafeWakelock::settled, 15000));
    ASSERT_EQ(refusals().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(refusals().first().startsWith(
        "Could not keep the computer awake: Exception: org.freedesktop.PowerManagement: "))
        << refusals().first().toStdString();
    EXPECT_TRUE(refusals().first().contains("; org.freedesktop.login1: ")) << refusals().first().toStdString();

    SafeWakelock::hold(true);
    EXPECT_TRUE(SafeWakelock::settled()) << "the same wish was tried again";
    SafeWakelock::hold(false);
    EXPECT_TRUE(SafeWakelock::settled()) << "nothing is held, so nothing is released";
    EXPECT_EQ(refusals().size(), 1);

    // The hold(false) in between is what makes this wish a new one.
    SafeWakelock::hold(true);
    ASSERT_TRUE(waitUntil(SafeWakelock::settled, 15000));
    EXPECT_EQ(refusals().size(), 2) << "a new wish is tried afresh";
    // Withdrawn before the inhibitor, a local object, is unregistered and destroyed.
    SafeWakelock::hold(false);
    SleepInhibitor::setInstance(nullptr);
}
