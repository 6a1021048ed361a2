// The idle time of the X display that scripts/with-display provides (Xvfb implements the
// screen saver extension, and counts xdotool's keys as input). Suites "...OnTheDisplay"
// hold the display alone: another test's input would reset the count.
#include "platform/idle_monitor.h"
#include "support/await_task.h"
#include "support/scoped_environment.h"
#include "support/test_display.h"

#include <gtest/gtest.h>

namespace {

qint64 idleNow(IdleMonitor& monitor)
{
    const std::optional<qint64> idle = awaitTask(monitor.idleMs());
    if (!idle)
        throw std::runtime_error("the monitor did not tell the idle time");
    return *idle;
}

} // namespace

TEST(IdleMonitorOnTheDisplay, GrowsWhileNothingHappensAndDropsBelowASecondAfterAKey)
{
    const std::optional<QByteArray> display = testDisplay();
    if (!display)
        GTEST_SKIP() << "QUORIX_TEST_DISPLAY is not set: run inside scripts/with-display";
    ScopedEnvironment x11("DISPLAY", display);
    ScopedEnvironment notWayland("WAYLAND_DISPLAY", std::nullopt);
    const std::unique_ptr<IdleMonitor> monitor = IdleMonitor::forThisDesktop();

    const qint64 first = idleNow(*monitor);
    EXPECT_EQ(monitor->mechanism().toStdString(), "the X11 screen saver extension");
    qint64 later = first;
    EXPECT_TRUE(waitUntil([&] { return (later = idleNow(*monitor)) >= first + 1200; }, 10'000))
        << "idle for " << later << " ms after " << first << " ms";

    for (int press = 0; press < 3; ++press) {
        const qint64 before = idleNow(*monitor);
        pressShift(*display);
        const qint64 after = idleNow(*monitor);
        EXPECT_LT(after, 1000) << "press " << press << ", idle for " << before << " ms before it";
        // Grown past a second again before the next press, so the drop shows.
        EXPECT_TRUE(waitUntil([&] { return idleNow(*monitor) >= 1000; }, 10'000));
    }
}
