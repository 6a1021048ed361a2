// Which mechanism the idle monitor settles on, against stand-ins for GNOME's idle monitor
// and the freedesktop screen saver service on the test's private session bus, and the X
// display of scripts/with-display. Their names are fixed on the one bus every test
// program shares, hence "...OnTheBus".
#include "platform/idle_monitor.h"
#include "support/await_task.h"
#include "support/fake_idle_service.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr qint64 kMutterMs = 4242;
constexpr qint64 kScreenSaverMs = 1717;
// Fails a call that waits on a hanging service for D-Bus's own 25 s instead of the bound.
constexpr int kAnswerLimitMs = 5000;

const QString kX11 = QStringLiteral("the X11 screen saver extension");
const QString kMutter = QStringLiteral("GNOME's idle monitor");
const QString kScreenSaver = QStringLiteral("the freedesktop screen saver service");

enum class Session { X11, Wayland };
using Behaviour = FakeIdleService::Behaviour;

struct Row {
    const char* name;
    Session session;
    bool xServer; // DISPLAY names the test display; else it is unset
    std::optional<Behaviour> mutter, screenSaver; // none: not on the bus
    QString mechanism;
    // The stand-in's answer; X's is whatever the server counts, any value.
    std::optional<qint64> idleMs;

    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

const Row kRows[] = {
    {"XFirstWithoutWayland", Session::X11, true, Behaviour::Answer, Behaviour::Answer, kX11, std::nullopt},
    {"MutterWithoutAnXServer", Session::X11, false, Behaviour::Answer, Behaviour::Answer, kMutter, kMutterMs},
    {"ScreenSaverWithoutXOrMutter", Session::X11, false, std::nullopt, Behaviour::Answer, kScreenSaver,
     kScreenSaverMs},
    {"MutterFirstOnWayland", Session::Wayland, true, Behaviour::Answer, Behaviour::Answer, kMutter, kMutterMs},
    {"ScreenSaverOnWaylandWithoutMutter", Session::Wayland, true, std::nullopt, Behaviour::Answer, kScreenSaver,
     kScreenSaverMs},
    {"HangingMutterPassedOver", Session::Wayland, true, Behaviour::Hang, Behaviour::Answer, kScreenSaver,
     kScreenSaverMs},
    {"RefusingScreenSaverPassedOver", Session::X11, false, std::nullopt, Behaviour::Refuse, QString(), std::nullopt},
    {"NeverXWaylandWhichMissesWaylandInput", Session::Wayland, true, std::nullopt, Behaviour::Refuse, QString(),
     std::nullopt},
    {"BothHanging", Session::Wayland, false, Behaviour::Hang, Behaviour::Hang, QString(), std::nullopt},
    {"NothingAnswers", Session::X11, false, std::nullopt, std::nullopt, QString(), std::nullopt},
};

template<typename Fake>
std::unique_ptr<Fake> serve(std::optional<Behaviour> behaviour, qint64 idleMs)
{
    if (!behaviour)
        return nullptr;
    auto fake = std::make_unique<Fake>();
    fake->behaviour = *behaviour;
    fake->idleMs = idleMs;
    return fake;
}

// The session a row describes, while it exists.
struct DesktopSession {
    DesktopSession(Session session, std::optional<QByteArray> display)
        : x11("DISPLAY", std::move(display)),
          wayland("WAYLAND_DISPLAY", session == Session::Wayland ? std::optional<QByteArray>("wayland-0")
                                                                 : std::nullopt)
    {
    }
    ScopedEnvironment x11;
    ScopedEnvironment wayland;
};

} // namespace

class IdleMonitorOnTheBus : public ::testing::TestWithParam<Row> {};

TEST_P(IdleMonitorOnTheBus, AnswersThroughTheFirstMechanismThatAnswers)
{
    const Row& row = GetParam();
    const QByteArray display = qgetenv("QUORIX_TEST_DISPLAY");
    if (row.xServer && display.isEmpty())
        GTEST_SKIP() << "QUORIX_TEST_DISPLAY is not set: run inside scripts/with-display";
    const std::unique_ptr<FakeMutterIdleMonitor> mutter = serve<FakeMutterIdleMonitor>(row.mutter, kMutterMs);
    const std::unique_ptr<FakeScreenSaver> screenSaver = serve<FakeScreenSaver>(row.screenSaver, kScreenSaverMs);
    ASSERT_TRUE(!mutter || mutter->registered());
    ASSERT_TRUE(!screenSaver || screenSaver->registered());
    const DesktopSession session(row.session, row.xServer ? std::optional(display) : std::nullopt);
    const std::unique_ptr<IdleMonitor> monitor = IdleMonitor::forThisDesktop();

    const std::optional<qint64> idle = awaitTask(monitor->idleMs(), kAnswerLimitMs);

    EXPECT_EQ(monitor->mechanism().toStdString(), row.mechanism.toStdString());
    if (row.mechanism == kX11)
        EXPECT_TRUE(idle.has_value());
    else
        EXPECT_EQ(idle, row.idleMs);
}

INSTANTIATE_TEST_SUITE_P(Order, IdleMonitorOnTheBus, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(IdleMonitorSettlesOnTheBus, CallersDuringTheFirstQuestionShareItAndLaterOnesAskTheChosenAfresh)
{
    FakeMutterIdleMonitor mutter;
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(mutter.registered() && screenSaver.registered());
    mutter.behaviour = Behaviour::Hang;
    screenSaver.idleMs = kScreenSaverMs;
    const DesktopSession session(Session::Wayland, std::nullopt);
    const std::unique_ptr<IdleMonitor> monitor = IdleMonitor::forThisDesktop();

    QCoro::Task<std::optional<qint64>> first = monitor->idleMs();
    QCoro::Task<std::optional<qint64>> second = monitor->idleMs();
    EXPECT_EQ(awaitTask(std::move(first), kAnswerLimitMs), kScreenSaverMs);
    EXPECT_EQ(awaitTask(std::move(second), kAnswerLimitMs), kScreenSaverMs);
    EXPECT_EQ(mutter.calls, 1) << "the hanging service is asked once, by the first caller";

    mutter.behaviour = Behaviour::Answer;
    screenSaver.idleMs = 12;
    EXPECT_EQ(awaitTask(monitor->idleMs(), kAnswerLimitMs), 12);
    EXPECT_EQ(mutter.calls, 1) << "a mechanism passed over is not asked again";
    EXPECT_EQ(monitor->mechanism().toStdString(), kScreenSaver.toStdString());
}

TEST(IdleMonitorSettlesOnTheBus, ADesktopThatToldNothingStaysSilentWhenAServiceAppearsLater)
{
    const DesktopSession session(Session::X11, std::nullopt);
    const std::unique_ptr<IdleMonitor> monitor = IdleMonitor::forThisDesktop();
    EXPECT_EQ(awaitTask(monitor->idleMs(), kAnswerLimitMs), std::nullopt);

    FakeMutterIdleMonitor mutter;
    ASSERT_TRUE(mutter.registered());
    mutter.idleMs = kMutterMs;
    EXPECT_EQ(awaitTask(monitor->idleMs(), kAnswerLimitMs), std::nullopt);
    EXPECT_EQ(mutter.calls, 0);
    EXPECT_EQ(monitor->mechanism().toStdString(), "");
}
