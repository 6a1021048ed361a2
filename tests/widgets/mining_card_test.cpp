#include "widgets/mining_card.h"

#include "ui/look.h"
#include "support/ui_test_helpers.h"

#include <QAccessible>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

MiningJob makeJob(qint64 endNonce = 50000)
{
    return MiningJob{.id = "1712000000000",
                     .content = "abcd",
                     .leader = "01",
                     .owner = "QxOwner1",
                     .height = 1234567,
                     .rewardType = "1",
                     .difficulty = 5,
                     .startNonce = 1000,
                     .endNonce = endNonce,
                     .startTime = LocalDateTime::fromMicrosecondsSinceEpoch(1'712'000'000'000'000)};
}

MiningCard::Inputs runningJob()
{
    return MiningCard::Inputs{.row = {.jobId = "1712000000000",
                                      .figures = {.jobId = "1712000000000",
                                                  .progress = 0.4567,
                                                  .hashRate = 10000, // attempts per second
                                                  .remainingTime = 125,
                                                  .currentNonce = 1234567,
                                                  .activeWorkers = 4}},
                              .job = makeJob()};
}

JobProgress::Worker worker(int id, qint64 lastNonce, double hashRate, const QString& status)
{
    return {.record = {.id = id, .jobId = "1712000000000", .lastProcessedNonce = lastNonce, .currentBatchStart = 0,
                       .currentBatchEnd = 9'999, .isActive = status == "mining", .lastUpdate = LocalDateTime::now(),
                       .status = status, .hashRate = hashRate}};
}

bool shown(const MiningCard& card, const QString& name)
{
    const auto* widget = findNamed<QWidget>(&card, name);
    return widget && widget->isVisibleTo(&card);
}

// The colour the style sheet actually paints the bar's chunk with.
QColor chunkColour(const MiningCard& card, const QString& bar)
{
    auto* widget = findNamed<QProgressBar>(&card, bar);
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor withOpacity(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

TEST(MiningCardFormat, HashRateInKiloHashesPerSecond)
{
    const struct {
        double rate;
        const char* text;
    } cases[] = {
        {0, "0.00 H/s"},      {0.5, "500.00 H/s"},     {0.00123, "1.23 H/s"}, {1.0, "1.00 KH/s"},
        {999.99, "999.99 KH/s"}, {1000, "1.00 MH/s"},  {1500, "1.50 MH/s"},   {2500000, "2500.00 MH/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiningCard::_formatHashRate(c.rate), c.text) << c.rate;
}

TEST(MiningCardFormat, DurationRoundsToSecondsAndDropsSecondsPastAnHour)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "Unknown"},         {-5, "Unknown"},     {kInf, "Unknown"},      {-kInf, "Unknown"},
        {std::nan(""), "Unknown"}, {0.3, "0s"},      {0.5, "1s"},            {59.4, "59s"},
        {59.5, "1m 0s"},        {61, "1m 1s"},       {3599, "59m 59s"},      {3599.5, "1h 0m"},
        {3600, "1h 0m"},        {3661, "1h 1m"},     {90061, "25h 1m"},      {1e12, "277777777h 46m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiningCard::_formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(MiningCard, ShowsTheJobsFiguresAndParameters)
{
    const MiningCard card(runningJob());
    EXPECT_EQ(labelText(&card, "cardTitle"), "Job: 1712000000000");
    EXPECT_EQ(labelText(&card, "nonceText"), "Nonce: 1234567");
    EXPECT_EQ(labelText(&card, "hashRateText"), "Hash Rate: 10.00 KH/s");
    EXPECT_EQ(labelText(&card, "workersText"), "Workers: 4");
    EXPECT_EQ(labelText(&card, "currentNonceStatLabel"), "Current Nonce");
    EXPECT_EQ(labelText(&card, "currentNonceStat"), "1234567");
    EXPECT_EQ(labelText(&card, "estTimeStatLabel"), "Est. Time");
    EXPECT_EQ(labelText(&card, "estTimeStat"), "2m 5s");
    EXPECT_EQ(labelText(&card, "progressText"), "Progress: 45.67%");
    EXPECT_EQ(labelText(&card, "speedLabel"), "Mining Speed: ");
    EXPECT_EQ(labelText(&card, "speedText"), "1.0x");
    EXPECT_EQ(labelText(&card, "contentText"), "Content: abcd");
    EXPECT_EQ(labelText(&card, "ownerText"), "Owner: QxOwner1");
    EXPECT_EQ(labelText(&card, "heightText"), "Height: 1234567");
    EXPECT_EQ(labelText(&card, "difficultyText"), "Difficulty: 5");
    EXPECT_EQ(labelText(&card, "rewardTypeText"), "Reward Type: Coins");
    EXPECT_EQ(labelText(&card, "rangeText"), "Range: 1000 - 50000");
    const auto* bar = findNamed<QProgressBar>(&card, "headerProgress");
    EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.4567);
    EXPECT_EQ(findNamed<QProgressBar>(&card, "detailsProgress")->value(), bar->value());
    // A screen reader hears each bar's figure as the card shows it, not thousandths.
    for (const char* name : {"headerProgress", "detailsProgress"}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(findNamed<QProgressBar>(&card, name));
        EXPECT_EQ(node->text(QAccessible::Name), "Progress") << name;
        EXPECT_EQ(node->text(QAccessible::Description), "45.67%") << name;
    }
}

TEST(MiningCard, ScalesAttemptsPerSecondIntoTheRateTable)
{
    const struct {
        double attemptsPerSecond;
        const char* text;
    } cases[] = {{0, "Hash Rate: 0.00 H/s"}, {500, "Hash Rate: 500.00 H/s"}, {999990, "Hash Rate: 999.99 KH/s"},
                 {1500000, "Hash Rate: 1.50 MH/s"}};
    MiningCard card(runningJob());
    for (const auto& c : cases) {
        MiningCard::Inputs inputs = runningJob();
        inputs.row.figures.hashRate = c.attemptsPerSecond;
        card.setInputs(inputs);
        EXPECT_EQ(labelText(&card, "hashRateText"), c.text) << c.attemptsPerSecond;
    }
}

TEST(MiningCard, CutsLongContentAndNamesTheRewardType)
{
    const struct {
        QString content;
        QString rewardType;
        QString contentText;
        QString rewardText;
    } cases[] = {
        {"0123456789abcdef0123", "1", "Content: 0123456789abcdef0123", "Reward Type: Coins"},
        {"0123456789abcdef01234", "0", "Content: 0123456789abcdef0123...", "Reward Type: Reputation Points"},
        // Named as the history and the details name them.
        {"", "2", "Content: ", "Reward Type: Unknown"},
        {"ab", "", "Content: ab", "Reward Type: Unknown"},
        {"ab", "01", "Content: ab", "Reward Type: Unknown"},
    };
    for (const auto& c : cases) {
        MiningCard::Inputs inputs = runningJob();
        inputs.job->content = c.content;
        inputs.job->rewardType = c.rewardType;
        const MiningCard card(inputs);
        EXPECT_EQ(labelText(&card, "contentText"), c.contentText);
        EXPECT_EQ(labelText(&card, "rewardTypeText"), c.rewardText) << c.rewardType.toStdString();
    }
}

TEST(MiningCard, WithoutAKnownRangeShowsNoBarsEstimateOrRange)
{
    const struct {
        const char* what;
        std::optional<MiningJob> job;
        bool known;
    } cases[] = {
        {"bounded", makeJob(50000), true},
        {"largest bounded", makeJob(2147483646), true},
        {"open-ended", makeJob(2147483647), false},
        {"zero end", makeJob(0), false},
        {"negative end", makeJob(-1), false},
        {"no job", std::nullopt, false},
    };
    for (const auto& c : cases) {
        MiningCard::Inputs inputs = runningJob();
        inputs.job = c.job;
        const MiningCard card(inputs);
        for (const char* part :
             {"headerProgress", "detailsProgress", "progressText", "estTimeStat", "chanceStat", "rangeText"})
            EXPECT_EQ(shown(card, part), c.known) << c.what << ": " << part;
        EXPECT_TRUE(shown(card, "expectedTimeStat")) << c.what;
        EXPECT_TRUE(shown(card, "rateWindowsStat")) << c.what;
        EXPECT_EQ(shown(card, "contentText"), c.job.has_value()) << c.what;
        EXPECT_TRUE(shown(card, "currentNonceStat")) << c.what;
        EXPECT_TRUE(shown(card, "speedSlider")) << c.what;
    }
}

TEST(MiningCard, TellsTheOddsOfATicketAndTheRateWindows)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.job->difficulty = 9;
    inputs.job->endNonce = 90'001'000;
    inputs.row.figures.currentNonce = 1'000; // 90,000,000 nonces left
    inputs.row.figures.rateWindows = {.short10s = 12'345, .minute = 12'300, .highest = 12'500};
    JobProgress::Worker first = worker(0, 1'000, 3'100, "mining");
    first.rateWindows = {.short10s = 3'100, .highest = 3'200};
    inputs.row.figures.workers = {first};
    MiningCard card(inputs);
    EXPECT_EQ(labelText(&card, "expectedTimeStatLabel"), "Expected time to a ticket");
    EXPECT_EQ(labelText(&card, "expectedTimeStat"), "\u2014") << "no rate reported yet";
    EXPECT_EQ(labelText(&card, "chanceStatLabel"), "Chance within range");
    EXPECT_EQ(labelText(&card, "chanceStat"), "0.13%");
    EXPECT_EQ(labelText(&card, "rateWindowsStatLabel"), "10s / 60s / 15m / max");
    EXPECT_EQ(labelText(&card, "rateWindowsStat"), "12.35 / 12.30 / \u2014 / 12.50 KH/s");
    EXPECT_EQ(findNamed<QLabel>(&card, "workerRate_0")->toolTip(),
              "10s / 60s / 15m / max: 3.10 / \u2014 / \u2014 / 3.20 KH/s");

    inputs.job->difficulty = 4;
    inputs.job->lastHashRate = 10'000;
    inputs.row.figures.currentNonce = 90'000'000; // 1,000 left
    card.setInputs(inputs);
    EXPECT_EQ(labelText(&card, "expectedTimeStat"), "6.55s");
    EXPECT_EQ(labelText(&card, "chanceStat"), "1.5%");

    inputs.job->endNonce = MiningJob::kOpenEndNonce;
    card.setInputs(inputs);
    EXPECT_EQ(labelText(&card, "expectedTimeStat"), "6.55s") << "an open-ended job still has a mean time";
    EXPECT_FALSE(shown(card, "chanceStat"));
}

TEST(MiningCard, RangeAppearsAndGoesWithTheJobRecord)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.job.reset();
    MiningCard card(inputs);
    ASSERT_FALSE(shown(card, "rangeText"));

    card.setInputs(runningJob());
    EXPECT_TRUE(shown(card, "rangeText"));
    EXPECT_TRUE(shown(card, "headerProgress"));
    EXPECT_EQ(labelText(&card, "heightText"), "Height: 1234567");

    card.setInputs(inputs);
    EXPECT_FALSE(shown(card, "rangeText"));
    EXPECT_FALSE(shown(card, "contentText"));
}

TEST(MiningCard, PauseStateDrivesTheButtonAndTheBarColours)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.row.figures.progress = 1.0; // the chunk fills the bar, so its middle shows the chunk colour
    MiningCard card(inputs);
    card.resize(800, card.sizeHint().height());
    card.show();
    const auto* button = findNamed<QToolButton>(&card, "pauseResumeButton");
    const QColor green = chunkColour(card, "headerProgress");
    const QColor blue = chunkColour(card, "detailsProgress");
    EXPECT_EQ(button->toolTip(), "Pause Mining");
    EXPECT_EQ(green, Look::kSuccess);
    EXPECT_EQ(blue, Look::kSeed);

    inputs.row.paused = true;
    card.setInputs(inputs);
    EXPECT_EQ(button->toolTip(), "Resume Mining");
    EXPECT_EQ(chunkColour(card, "headerProgress"), Look::kWarning);
    EXPECT_EQ(chunkColour(card, "detailsProgress"), Look::kWarning);

    inputs.row.paused = false;
    card.setInputs(inputs);
    EXPECT_EQ(button->toolTip(), "Pause Mining");
    EXPECT_EQ(chunkColour(card, "headerProgress"), green);
    EXPECT_EQ(chunkColour(card, "detailsProgress"), blue);
}

TEST(MiningCard, PausedCardShowsNoRateAndIdleWorkers)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.row.figures.workers = {worker(1, 5000, 12346, "mining"), worker(2, 6000, 800, "completed")};
    inputs.row.figures.rateWindows = {.short10s = 12'345, .minute = 12'300, .highest = 12'500};
    inputs.job->lastHashRate = 12'300;
    inputs.row.paused = true;
    MiningCard card(inputs);
    EXPECT_EQ(labelText(&card, "hashRateText"), "Paused");
    EXPECT_EQ(labelText(&card, "workersText"), "Workers: 0");
    // Its last rates and the times they gave no longer hold.
    const QStringList figures{labelText(&card, "rateWindowsStat"), labelText(&card, "expectedTimeStat"),
                              labelText(&card, "estTimeStat")};
    for (const QString& figure : figures)
        EXPECT_TRUE(figure.startsWith(u'\u2014')) << figure.toStdString();
    for (const QString id : {"1", "2"}) {
        EXPECT_EQ(labelText(&card, "workerChip_" + id), "paused");
        EXPECT_EQ(labelText(&card, "workerRate_" + id), "-");
        EXPECT_EQ(findNamed<QLabel>(&card, "workerChip_" + id)->property("chipColor").value<QColor>(), Look::kNeutral);
    }

    inputs.row.paused = false;
    card.setInputs(inputs);
    EXPECT_EQ(labelText(&card, "hashRateText"), "Hash Rate: 10.00 KH/s");
    EXPECT_EQ(labelText(&card, "workersText"), "Workers: 4");
    EXPECT_EQ(labelText(&card, "workerChip_1"), "mining");
    EXPECT_EQ(labelText(&card, "workerRate_1"), "12.35 KH/s");
    for (const char* figure : {"rateWindowsStat", "expectedTimeStat", "estTimeStat"})
        EXPECT_FALSE(labelText(&card, figure).startsWith(u'\u2014')) << figure;
}

TEST(MiningCard, ACardWhoseTicketIsOnItsWayTellsSoAndNoRate)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.row.figures.rateWindows = {.short10s = 12'345, .minute = 12'300, .highest = 12'500};
    inputs.job->completed = inputs.job->successful = true;
    MiningCard card(inputs);
    EXPECT_EQ(labelText(&card, "hashRateText"), "Broadcasting ticket");
    EXPECT_EQ(labelText(&card, "workersText"), "Workers: 0");
    EXPECT_TRUE(labelText(&card, "rateWindowsStat").startsWith(u'\u2014'));
}

TEST(MiningCard, WheelMovesTheSpeedOnlyOnceTheSliderIsPicked)
{
    MiningCard card(runningJob());
    card.resize(800, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    QSignalSpy speed(&card, &MiningCard::onSpeedChanged);
    auto* slider = findNamed<QSlider>(&card, "speedSlider");
    ASSERT_TRUE(wheelDownOver(slider));
    EXPECT_EQ(speed.count(), 0) << "a wheel passing over the card changed the speed";
    EXPECT_EQ(slider->value(), 2);

    slider->setFocus();
    ASSERT_TRUE(waitUntil([&] { return slider->hasFocus(); }));
    ASSERT_TRUE(wheelDownOver(slider));
    EXPECT_EQ(speed.count(), 1) << "a focused slider follows the wheel";
}

TEST(MiningCard, ButtonsReportTheActionTheyShow)
{
    MiningCard::Inputs inputs = runningJob();
    MiningCard card(inputs);
    QSignalSpy pause(&card, &MiningCard::onPause);
    QSignalSpy resume(&card, &MiningCard::onResume);
    QSignalSpy stop(&card, &MiningCard::onStop);
    auto* pauseResume = findNamed<QToolButton>(&card, "pauseResumeButton");
    auto* stopButton = findNamed<QToolButton>(&card, "stopButton");
    EXPECT_EQ(stopButton->toolTip(), "Stop Mining");

    click(pauseResume);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(resume.count(), 0);

    inputs.row.paused = true;
    card.setInputs(inputs);
    click(pauseResume);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(resume.count(), 1);
    EXPECT_EQ(stop.count(), 0);

    click(stopButton);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_TRUE(pauseResume->isEnabled());
    EXPECT_TRUE(stopButton->isEnabled());
}

TEST(MiningCard, SliderReportsEveryStepOfADrag)
{
    MiningCard card(runningJob());
    QSignalSpy speed(&card, &MiningCard::onSpeedChanged);
    auto* slider = findNamed<QSlider>(&card, "speedSlider");
    ASSERT_EQ(slider->value(), 2);

    slider->setSliderDown(true);
    slider->setSliderPosition(3);
    slider->setSliderPosition(4);
    slider->setSliderDown(false);

    ASSERT_EQ(speed.count(), 2);
    EXPECT_EQ(speed[0][0].toDouble(), 1.5);
    EXPECT_EQ(speed[1][0].toDouble(), 2.0);
    EXPECT_EQ(labelText(&card, "speedText"), "2.0x");
    EXPECT_EQ(slider->toolTip(), "2.0x");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description), "2.0x")
        << "the slider's value counts steps: the multiplier is read out";
}

TEST(MiningCard, SliderFollowsTheKeyboardWithinItsRange)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.row.speedMultiplier = 4.5;
    MiningCard card(inputs);
    QSignalSpy speed(&card, &MiningCard::onSpeedChanged);
    auto* slider = findNamed<QSlider>(&card, "speedSlider");
    EXPECT_EQ(labelText(&card, "speedText"), "4.5x");

    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right); // already at the top
    QTest::keyClick(slider, Qt::Key_Home);

    ASSERT_EQ(speed.count(), 2);
    EXPECT_EQ(speed[0][0].toDouble(), 5.0);
    EXPECT_EQ(speed[1][0].toDouble(), 0.5);
    EXPECT_EQ(labelText(&card, "speedText"), "0.5x");
}

TEST(MiningCard, RedrawsChangeFiguresButNeverTheSlider)
{
    MiningCard card(runningJob());
    auto* slider = findNamed<QSlider>(&card, "speedSlider");
    QTest::keyClick(slider, Qt::Key_Right);
    QSignalSpy speed(&card, &MiningCard::onSpeedChanged);

    MiningCard::Inputs next = runningJob();
    next.row.speedMultiplier = 4.0;
    next.row.figures.currentNonce = 2000;
    next.row.figures.hashRate = 2500;
    next.row.figures.activeWorkers = 2;
    next.row.figures.progress = 0.5;
    next.row.figures.remainingTime = 7200;
    card.setInputs(next);

    EXPECT_EQ(labelText(&card, "nonceText"), "Nonce: 2000");
    EXPECT_EQ(labelText(&card, "currentNonceStat"), "2000");
    EXPECT_EQ(labelText(&card, "hashRateText"), "Hash Rate: 2.50 KH/s");
    EXPECT_EQ(labelText(&card, "workersText"), "Workers: 2");
    EXPECT_EQ(labelText(&card, "progressText"), "Progress: 50.00%");
    EXPECT_EQ(labelText(&card, "estTimeStat"), "2h 0m");
    EXPECT_EQ(card.inputs().row.figures.currentNonce, 2000);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(labelText(&card, "speedText"), "1.5x");
    EXPECT_EQ(speed.count(), 0);
}

TEST(MiningCard, WorkerTableShowsEachRecordWithAStatusChip)
{
    MiningCard::Inputs inputs = runningJob();
    inputs.row.figures.workers = {worker(1, 5000, 12346, "mining"), worker(2, 6000, 800, "paused"),
                                  worker(3, 7000, 0, "completed"), worker(4, 8000, 1, "error")};
    const MiningCard card(inputs);
    ASSERT_TRUE(shown(card, "workerTable"));
    const QStringList headers = {"Worker", "Last Nonce", "Hash Rate", "Status"};
    for (int i = 0; i < headers.size(); ++i)
        EXPECT_EQ(labelText(&card, QStringLiteral("workerHeader%1").arg(i)), headers[i]);

    const struct {
        const char* id;
        const char* lastNonce;
        const char* rate;
        const char* status;
        QColor colour;
    } rows[] = {
        {"1", "5000", "12.35 KH/s", "mining", Look::kSuccess},
        {"2", "6000", "0.80 KH/s", "paused", Look::kWarning},
        {"3", "7000", "0.00 KH/s", "completed", Look::kInfo},
        {"4", "8000", "0.00 KH/s", "error", Look::kNeutral},
    };
    for (const auto& row : rows) {
        const QString id = row.id;
        EXPECT_EQ(labelText(&card, "workerName_" + id), "#" + id);
        EXPECT_EQ(labelText(&card, "workerNonce_" + id), row.lastNonce) << row.id;
        EXPECT_EQ(labelText(&card, "workerRate_" + id), row.rate) << row.id;
        auto* chip = findNamed<QLabel>(&card, "workerChip_" + id);
        ASSERT_NE(chip, nullptr) << row.id;
        chip->ensurePolished();
        EXPECT_EQ(chip->text(), row.status);
        EXPECT_EQ(chip->palette().color(QPalette::WindowText), row.colour) << row.id;
        EXPECT_EQ(chip->palette().color(QPalette::Window), withOpacity(row.colour, 0.2)) << row.id;
    }
}

TEST(MiningCard, WorkerTableFollowsTheListOfWorkers)
{
    MiningCard::Inputs inputs = runningJob();
    MiningCard card(inputs);
    EXPECT_FALSE(shown(card, "workersSection"));
    EXPECT_FALSE(shown(card, "workersToggle"));

    inputs.row.figures.workers = {worker(1, 10, 1000, "mining"), worker(2, 20, 1000, "mining")};
    card.setInputs(inputs);
    EXPECT_TRUE(shown(card, "workersToggle"));
    EXPECT_TRUE(shown(card, "workerChip_2"));

    // Same number of workers, new figures and ids: rows are reused, texts and names follow.
    inputs.row.figures.workers = {worker(1, 11, 1000, "paused"), worker(7, 70, 1000, "mining")};
    card.setInputs(inputs);
    EXPECT_EQ(labelText(&card, "workerNonce_1"), "11");
    EXPECT_EQ(labelText(&card, "workerChip_1"), "paused");
    EXPECT_EQ(findNamed<QLabel>(&card, "workerChip_2"), nullptr);
    EXPECT_EQ(labelText(&card, "workerName_7"), "#7");

    inputs.row.figures.workers = {worker(1, 12, 1000, "mining")};
    card.setInputs(inputs);
    EXPECT_EQ(findNamed<QLabel>(&card, "workerName_7"), nullptr);
    EXPECT_EQ(card.findChildren<QLabel*>(QRegularExpression("^workerChip_")).size(), 1);

    inputs.row.figures.workers.clear();
    card.setInputs(inputs);
    EXPECT_FALSE(shown(card, "workersSection"));
}

TEST(MiningCard, SectionsOpenAndCloseAndStaySoAcrossRedraws)
{
    const struct {
        const char* toggle;
        const char* section;
    } sections[] = {{"detailsToggle", "detailsSection"}, {"workersToggle", "workerTable"}};
    MiningCard::Inputs inputs = runningJob();
    inputs.row.figures.workers = {worker(1, 10, 1000, "mining")};
    MiningCard card(inputs);
    for (const auto& s : sections) {
        auto* toggle = findNamed<QAbstractButton>(&card, s.toggle);
        ASSERT_NE(toggle, nullptr) << s.toggle;
        EXPECT_TRUE(shown(card, s.section)) << s.section;
        EXPECT_TRUE(toggle->property("expanded").toBool());

        click(toggle);
        card.setInputs(inputs);
        EXPECT_FALSE(shown(card, s.section)) << s.section;
        EXPECT_FALSE(toggle->property("expanded").toBool());

        click(toggle);
        EXPECT_TRUE(shown(card, s.section)) << s.section;
        EXPECT_TRUE(toggle->property("expanded").toBool());
    }
    EXPECT_EQ(findNamed<QAbstractButton>(&card, "detailsToggle")->text(), "Mining Details");
    EXPECT_EQ(findNamed<QAbstractButton>(&card, "workersToggle")->text(), "Worker Details");
}

// The card says why the job mines as it does: the policy's line, a slider that has no
// say at full speed, and a job a policy holds shown as paused, without the user's pause.
TEST(MiningCard, ShowsThePowerAndThePolicysPauseInOneLine)
{
    struct Case {
        const char* what;
        bool fullSpeed;
        bool policyPaused;
        bool userPaused;
        const char* line;
        const char* expectedLine; // empty: no line shown
        const char* speedText;
        bool sliderEnabled;
        const char* rate;
    };
    const Case cases[] = {
        {"gentle", false, false, false, "", "", "1.0x", true, "Hash Rate: 10.00 KH/s"},
        {"full speed", true, false, false, "Full speed", "Full speed", "Full speed", false, "Hash Rate: 10.00 KH/s"},
        {"on battery", false, true, false, "Paused: on battery, goes on when plugged in",
         "Paused: on battery, goes on when plugged in", "1.0x", true, "Paused"},
        {"gentle in use", false, false, false, "Gentle while you use the computer: full speed after 2 min idle",
         "Gentle while you use the computer: full speed after 2 min idle", "1.0x", true, "Hash Rate: 10.00 KH/s"},
        {"the user's pause says nothing of the policy", true, false, true, "Full speed", "", "1.0x", true, "Paused"},
    };
    for (const Case& c : cases) {
        MiningCard::Inputs inputs = runningJob();
        inputs.row.paused = c.userPaused;
        inputs.row.figures.fullSpeed = c.fullSpeed;
        inputs.row.figures.isPolicyPaused = c.policyPaused;
        inputs.row.figures.policyLine = QString::fromUtf8(c.line);
        MiningCard card(inputs);
        EXPECT_EQ(shown(card, "policyLine"), *c.expectedLine != 0) << c.what;
        if (*c.expectedLine) {
            EXPECT_EQ(findNamed<QLabel>(&card, "policyLine")->text().toStdString(), c.expectedLine) << c.what;
        }
        EXPECT_EQ(findNamed<QLabel>(&card, "speedText")->text().toStdString(), c.speedText) << c.what;
        EXPECT_EQ(findNamed<QSlider>(&card, "speedSlider")->isEnabled(), c.sliderEnabled) << c.what;
        EXPECT_EQ(findNamed<QLabel>(&card, "hashRateText")->text().toStdString(), c.rate) << c.what;
    }
}
