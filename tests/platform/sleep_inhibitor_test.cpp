// logind's inhibitor against a fake on the test's private session bus, standing in for
// the system bus. The power manager's path is driven through the coordinator
// (tests/services/keep_awake_test.cpp), the failure of both through the wake lock
// (tests/utils/safe_wakelock_test.cpp).
#include "platform/sleep_inhibitor.h"
#include "support/await_task.h"
#include "support/fake_login_manager.h"
#include "support/log_capture.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

TEST(SleepInhibitorOnTheBus, WithoutAPowerManagerLogindHoldsTheLockUntilTheDescriptorIsClosed)
{
    FakeLoginManager login;
    ASSERT_TRUE(login.registered());
    LogCapture log;
    SleepInhibitor inhibitor(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());

    awaitTask(inhibitor.inhibit("Mining jobs are running"));
    EXPECT_EQ(login.calls, QStringList{"Inhibit(sleep, Quorix Miner, Mining jobs are running, block)"});
    EXPECT_TRUE(log.contains("Keeping the computer awake through org.freedesktop.login1"));
    awaitTask(inhibitor.inhibit("Mining jobs are running"));
    EXPECT_EQ(login.calls.size(), 1) << "a second inhibitor while holding one";
    EXPECT_FALSE(login.inhibitionEnded());

    awaitTask(inhibitor.release());
    EXPECT_TRUE(waitUntil([&] { return login.inhibitionEnded(); }));
    EXPECT_TRUE(log.contains("The computer may sleep again"));
}
