// Keeping the computer awake while mining, through the coordinator with real jobs and a
// fake power manager on the test's private session bus.
#include "services/coordinator_fixture.h"
#include "support/fake_power_management.h"
#include "utils/safe_wakelock.h"

#include <QSignalSpy>

using PauseToggle = MiningService::PauseToggle;

namespace {

const QString kHeld = QStringLiteral("Inhibit(Quorix Miner, Mining jobs are running) = %1");
const QString kReleased = QStringLiteral("UnInhibit(%1)");

std::string listed(const QStringList& calls)
{
    return calls.join(QStringLiteral("; ")).toStdString();
}
constexpr qint64 kHard = 65; // no ticket within the range

// Owns the power manager's name on the bus that all test programs share (see
// tests/CMakeLists.txt).
class KeepAwakeOnTheBus : public Coordinator {
protected:
    void SetUp() override { ASSERT_TRUE(power.registered()); }
    void TearDown() override
    {
        Coordinator::TearDown();
        EXPECT_TRUE(waitUntil(SafeWakelock::settled)) << "the release at shut-down never ended";
    }

    void mine(const QString& id) { awaitTask(service->startMining(job(id, kHard, 0, 100'000'000))); }
    // The calls, once the wake lock has done what was last asked.
    std::string settledCalls() const
    {
        EXPECT_TRUE(waitUntil(SafeWakelock::settled));
        return listed(power.calls);
    }

    FakePowerManagement power;
};

} // namespace

TEST_F(KeepAwakeOnTheBus, HeldFromTheFirstJobUntilTheLastStopsOrPauses)
{
    start({}, 1);
    service->updateKeepAwake(true);
    const struct {
        const char* lastEnds;
        std::function<void(MiningService&, const QString&)> end;
    } cases[] = {
        {"stopped", [](MiningService& s, const QString& id) { s.stopMining(id); }},
        {"paused", [](MiningService& s, const QString& id) {
             EXPECT_EQ(awaitTask(s.togglePause(id)), PauseToggle::Paused);
         }},
    };
    int cookie = 0;
    for (const auto& c : cases) {
        power.calls.clear();
        ++cookie;
        const QString first = QStringLiteral("first-%1").arg(c.lastEnds);
        const QString second = QStringLiteral("second-%1").arg(c.lastEnds);
        mine(first);
        mine(second);
        EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(cookie)})) << "one inhibitor for two jobs";
        service->stopMining(first);
        EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(cookie)})) << "let go while a job still mines";

        c.end(*service, second);
        EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(cookie), kReleased.arg(cookie)})) << c.lastEnds;
        service->stopMining(second);
    }
}

TEST_F(KeepAwakeOnTheBus, NothingIsAskedWithTheSettingOffAndTurningItOnTakesEffectAtOnce)
{
    start({}, 1);
    mine("quiet");
    EXPECT_EQ(awaitTask(service->togglePause("quiet")), PauseToggle::Paused);
    EXPECT_EQ(awaitTask(service->togglePause("quiet")), PauseToggle::Resumed);
    mine("brief");
    service->stopMining("brief");
    EXPECT_EQ(settledCalls(), "");

    service->updateKeepAwake(true);
    EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(1)}));
    EXPECT_EQ(awaitTask(service->togglePause("quiet")), PauseToggle::Paused);
    EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(1), kReleased.arg(1)}));
    EXPECT_EQ(awaitTask(service->togglePause("quiet")), PauseToggle::Resumed);
    EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(1), kReleased.arg(1), kHeld.arg(2)}));
    service->updateKeepAwake(false);
    EXPECT_EQ(settledCalls(), listed(QStringList{kHeld.arg(1), kReleased.arg(1), kHeld.arg(2), kReleased.arg(2)}));
}

namespace {

// Nothing on the bus keeps the computer awake (no power manager here, no logind on a
// system bus): the suite runs under the bus lock so that no other test owns the name.
class KeepAwakeRefusedOnTheBus : public Coordinator {};

} // namespace

TEST_F(KeepAwakeRefusedOnTheBus, TheUserIsToldOnceASessionNotAtEveryJob)
{
    start({}, 1);
    QSignalSpy told(service.get(), &MiningService::keepAwakeRefused);
    service->updateKeepAwake(true);
    for (const char* id : {"first", "second", "third"}) {
        awaitTask(service->startMining(job(id, kHard, 0, 100'000'000)));
        ASSERT_TRUE(waitUntil(SafeWakelock::settled));
        service->stopMining(id);
        ASSERT_TRUE(waitUntil(SafeWakelock::settled));
    }
    EXPECT_EQ(log.lines().filter("Could not keep the computer awake: ").size(), 3) << "each refusal is logged";
    ASSERT_EQ(told.size(), 1);
    const QString message = told[0][0].toString();
    EXPECT_EQ(message, "This computer cannot be kept awake while mining: no power manager answered. Change its "
                       "sleep settings if your jobs must run on.");
    EXPECT_FALSE(message.contains("org.freedesktop")) << "the bus's own words stay in the log";
}
