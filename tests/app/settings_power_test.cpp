// The mining power's part of the settings page, as the user drives it: the choices are
// stored and followed when saved, hours that do not parse are said and stored nowhere,
// and "Start with the desktop" writes and removes the desktop's autostart entry.
#include "screens/settings_screen.h"

#include "platform/autostart.h"
#include "platform/preferences_store.h"
#include "services/hash_rate_probe.h"
#include "services/mining_policy_service.h"
#include "services/power_settings_store.h"
#include "support/await_task.h"
#include "support/test_app_context.h"
#include "support/ui_test_helpers.h"
#include "ui/format.h"
#include "widgets/labeled_field.h"
#include "widgets/switch_tile.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SettingsPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* key : {"mining_power", "idle_after_seconds", "pause_on_battery", "mining_hours"})
            PreferencesStore::instance().remove(QString::fromLatin1(key));
        testAppContext().policy().setSettings({});
        testAppContext().autostart().disable();
        screen = std::make_unique<SettingsScreen>(testSettingsPower());
        screen->resize(900, 900);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        QTest::qWait(20); // what is read alongside: the gate, the autostart entry
    }
    void TearDown() override { testAppContext().autostart().disable(); }

    template<typename T>
    T* part(const QString& name) const
    {
        return findNamed<T>(screen.get(), name);
    }
    void flip(const QString& tile) const { click(part<SwitchTile>(tile)->findChild<QAbstractButton*>("tileSwitch")); }
    void save() const { part<QAction>("saveAction")->trigger(); }
    bool saved() const { return waitUntil([&] { return shownMessage(screen.get()) == "Settings saved successfully"; }); }

    std::unique_ptr<SettingsScreen> screen;
};

QByteArray readEntry(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(SettingsPower, TheChoicesAreStoredAndFollowedOnceSaved)
{
    ASSERT_TRUE(part<QRadioButton>("powerGentle")->isChecked()) << "a new profile mines gently";
    EXPECT_FALSE(part<QSpinBox>("idleAfterSpin")->isVisibleTo(screen.get()));
    click(part<QRadioButton>("powerWhenIdle"));
    ASSERT_TRUE(part<QSpinBox>("idleAfterSpin")->isVisibleTo(screen.get()));
    part<QSpinBox>("idleAfterSpin")->setValue(300);
    flip("batteryTile");
    QTest::keyClicks(part<LabeledField>("hoursField")->input(), "22:00-07:00");
    EXPECT_TRUE(screen->hasUnsavedChanges());
    EXPECT_EQ(testAppContext().policy().settings(), PowerSettings{}) << "followed before it was saved";

    save();
    ASSERT_TRUE(saved()) << shownMessage(screen.get()).toStdString();
    const PowerSettings expected{.power = MiningPower::WhenIdle, .idleAfterSeconds = 300, .pauseOnBattery = false,
                                 .hours = std::get<MiningHours>(MiningHours::parse("22:00-07:00"))};
    EXPECT_EQ(testAppContext().policy().settings(), expected);
    EXPECT_EQ(PowerSettingsStore::load(PreferencesStore::instance()), expected);
    EXPECT_FALSE(screen->hasUnsavedChanges());
}

TEST_F(SettingsPower, MiningHoursThatDoNotParseAreSaidAndNothingIsStored)
{
    click(part<QRadioButton>("powerFull"));
    QTest::keyClicks(part<LabeledField>("hoursField")->input(), "late at night");
    save();
    EXPECT_EQ(part<LabeledField>("hoursField")->error(),
              "Write the mining hours as a start and an end, such as 22:00-07:00, or leave them empty to mine at any hour");
    EXPECT_FALSE(waitUntil([&] { return PreferencesStore::instance().contains("mining_power"); }, 300));
    EXPECT_EQ(testAppContext().policy().settings().power, MiningPower::Gentle);
    // The message goes as soon as the field changes.
    QTest::keyClick(part<LabeledField>("hoursField")->input(), Qt::Key_Backspace);
    EXPECT_EQ(part<LabeledField>("hoursField")->error(), "");
}

// The test program's desktop tells neither its idle time nor its power source: the
// page says so where the choice needs them.
TEST_F(SettingsPower, WhatTheDesktopCannotTellIsSaidBesideTheChoiceThatNeedsIt)
{
    EXPECT_FALSE(part<QLabel>("idleUnknownNote")->isVisibleTo(screen.get()));
    click(part<QRadioButton>("powerWhenIdle"));
    EXPECT_TRUE(part<QLabel>("idleUnknownNote")->isVisibleTo(screen.get()));
    EXPECT_EQ(part<QLabel>("idleUnknownNote")->text(), "This desktop does not tell when it is idle: mining stays gentle");
    EXPECT_EQ(part<SwitchTile>("batteryTile")->subtitle()->text(),
              "This computer does not tell whether it runs on battery: jobs never pause for it");
}

TEST_F(SettingsPower, StartingWithTheDesktopWritesTheAutostartEntryAndRemovesIt)
{
    const QString entry = testAppContext().autostart().entryPath();
    ASSERT_FALSE(QFile::exists(entry));
    flip("startWithDesktopTile");
    save();
    ASSERT_TRUE(saved());
    ASSERT_TRUE(QFile::exists(entry));
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished());
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    EXPECT_TRUE(QString::fromUtf8(readEntry(entry)).contains("--minimized"));

    flip("startWithDesktopTile");
    save();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(entry); })) << "the entry stayed";
}

// What a core makes at full speed, and with which hasher, as measured at start.
TEST_F(SettingsPower, TellsWhatACoreOfThisComputerMakesAtFullSpeed)
{
    ASSERT_TRUE(waitUntil([] { return testAppContext().fullSpeedPerCore() > 0; }, 10000)) << "never measured";
    screen = std::make_unique<SettingsScreen>(testSettingsPower());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const HashRateProbe::Hasher hasher = awaitTask(HashRateProbe::chosenHasher());
    const QLabel* line = part<QLabel>("hasherLine");
    EXPECT_TRUE(line->isVisibleTo(screen.get()));
    EXPECT_EQ(line->text(), QStringLiteral("This computer: %1 per core, %2")
                                .arg(Format::hashRate(testAppContext().fullSpeedPerCore()), hasher.label));
    EXPECT_FALSE(hasher.label.isEmpty());
}
