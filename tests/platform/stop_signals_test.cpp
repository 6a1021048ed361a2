#include "platform/stop_signals.h"

#include "support/signal_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

void (*dispositionOf(int number))(int)
{
    struct sigaction now {};
    ::sigaction(number, nullptr, &now);
    return now.sa_handler;
}

} // namespace

// Each request to stop reaches the event loop with the exit code a shell reports for it,
// and the signal's own action comes back once no one listens.
TEST(StopSignals, TellsEachStopOnTheMainThreadWithItsExitCode)
{
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGTERM, StopSignals::kTerminatedExit}, {SIGINT, StopSignals::kInterruptedExit},
                 {SIGHUP, StopSignals::kHangUpExit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        {
            StopSignals stops;
            QSignalSpy told(&stops, &StopSignals::stopRequested);
            ASSERT_EQ(::raise(c.signal), 0);
            ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
            EXPECT_EQ(told.takeFirst().at(0).toInt(), c.exitCode);
        }
        EXPECT_EQ(dispositionOf(c.signal), SIG_DFL);
    }
}

// Started under nohup or as a shell's background job, the process ignores SIGHUP or
// SIGINT: that choice of whoever started it holds.
TEST(StopSignals, ASignalTheProcessWasStartedIgnoringStaysIgnored)
{
    for (const int number : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        ::signal(number, SIG_IGN);
        {
            StopSignals stops;
            QSignalSpy told(&stops, &StopSignals::stopRequested);
            ASSERT_EQ(::raise(number), 0);
            EXPECT_FALSE(waitUntil([&] { return !told.isEmpty(); }, 300));
            EXPECT_EQ(dispositionOf(number), SIG_IGN);
        }
        EXPECT_EQ(dispositionOf(number), SIG_IGN);
        ::signal(number, SIG_DFL);
    }
}
