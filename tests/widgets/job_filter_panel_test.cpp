/*
 * Drives the job filter panel through simulated clicks, keys and typing, and checks both what it
 * shows and the queries it hands over. The fixture connects the panel's filtersChanged signal to a
 * list, so a test can tell how often the panel handed over and with what. Most input runs through
 * open(), which must come before part(), shown() and choose(), since those look inside the panel
 * it builds. Search text reaches the list after a delay, so those tests wait, while choices and
 * slider steps are expected at once.
 */
#include "widgets/job_filter_panel.h"

#include "support/ui_test_helpers.h"
#include "widgets/drop_down.h"
#include "widgets/range_slider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The difficulties are unevenly spaced on purpose of the slider tests: 2, 3 and 7 give two equal
// steps of 2.5, so the middle stop is 4.5 and not 3.
JobFilterOptions options()
{
    return {.owners = {"aa", "bb"}, .leaders = {"01"}, .heights = {100, 200}, .difficulties = {2, 3, 7}};
}

// A panel that records every hand-over, expanded as a user would open it.
class Panel : public ::testing::Test {
protected:
    // Connects before the panel is shown, so a hand-over caused by showing or expanding it would
    // be recorded too. A failed ASSERT here leaves only this helper, not the calling test.
    void open(const JobFilterOptions& given, const JobQuery& filters = {})
    {
        panel = std::make_unique<JobFilterPanel>(given, filters);
        QObject::connect(panel.get(), &JobFilterPanel::filtersChanged,
                         [this](const JobQuery& q) { handed.append(q); });
        panel->resize(600, 500);
        panel->show();
        ASSERT_TRUE(takesTheKeyboard(panel.get()));
        click(findNamed<QToolButton>(panel.get(), "expandButton"));
    }
    template <typename T>
    T* part(const QString& name) { return findNamed<T>(panel.get(), name); }
    // isVisible() also needs every ancestor to be visible, so a control inside the collapsed body
    // counts as hidden.
    bool shown(const QString& name) { return part<QWidget>(name)->isVisible(); }
    // Chooses an entry as a user does: focus and the arrow keys.
    void choose(const QString& combo, int index)
    {
        // The index must exist in the box: the loop below presses the arrow key until it is
        // reached and has no other way out. Entries passed on the way may be handed over as well,
        // so callers look at the last query.
        auto* box = part<DropDown>(combo);
        box->setFocus();
        const Qt::Key key = index > box->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
        while (box->currentIndex() != index)
            QTest::keyClick(box, key);
    }

    std::unique_ptr<JobFilterPanel> panel;
    // Grows in order of arrival and is not cleared, so its size counts every hand-over since the
    // panel was connected.
    QList<JobQuery> handed;
};

QStringList entries(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

} // namespace

TEST_F(Panel, OpensCollapsedWithTheDefaultsAndOnlyTheControlsItHasValuesFor)
{
    // Built without open(), which would already have expanded it; empty options leave the four
    // optional rows without values.
    panel = std::make_unique<JobFilterPanel>(JobFilterOptions{}, JobQuery{});
    panel->show();
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_FALSE(findNamed<QWidget>(panel.get(), "filterBody")->isVisible());
    click(findNamed<QToolButton>(panel.get(), "expandButton"));
    EXPECT_TRUE(panel->isExpanded());

    // The order matters beyond the looks: other tests pick by position, such as status 2 for
    // stopped, status 5 for failed and sort 3 for lowest difficulty first.
    EXPECT_EQ(entries(findNamed<DropDown>(panel.get(), "sortCombo")),
              QStringList({"Creation Time (Newest First)", "Creation Time (Oldest First)", "Difficulty (Highest First)",
                           "Difficulty (Lowest First)"}));
    EXPECT_EQ(entries(findNamed<DropDown>(panel.get(), "statusCombo")),
              QStringList({"All Jobs", "Active Jobs", "Stopped Jobs", "Completed Jobs", "Successful Jobs", "Failed Jobs"}));
    EXPECT_EQ(findNamed<DropDown>(panel.get(), "sortCombo")->currentIndex(), 0);
    EXPECT_EQ(findNamed<DropDown>(panel.get(), "statusCombo")->currentIndex(), 0);
    EXPECT_EQ(findNamed<QLineEdit>(panel.get(), "contentSearch")->placeholderText(), "Search in content...");
    for (const char* absent : {"difficultyRow", "ownerRow", "leaderRow", "heightRow"})
        EXPECT_FALSE(findNamed<QWidget>(panel.get(), absent)->isVisible()) << absent;
    EXPECT_TRUE(findNamed<QPushButton>(panel.get(), "resetButton")->isVisible());
    // Without difficulties there is no range to fill in, so the query equals a default one. Once
    // options bring 2 to 7, the range is part of it.
    EXPECT_EQ(panel->currentFilters(), JobQuery{});
}

// The whole header is one control: a click anywhere on it, the title too, opens and
// closes the panel, and so do Space and Enter once it has the focus.
TEST_F(Panel, TheWholeHeaderOpensAndClosesIt)
{
    // Repeats the set-up of open() without its last click, because the header must still be closed
    // for the first click below.
    panel = std::make_unique<JobFilterPanel>(options(), JobQuery{});
    QObject::connect(panel.get(), &JobFilterPanel::filtersChanged, [this](const JobQuery& q) { handed.append(q); });
    panel->resize(600, 500);
    panel->show();
    ASSERT_TRUE(takesTheKeyboard(panel.get()));
    auto* header = part<QToolButton>("expandButton");
    const QLabel* title = part<QLabel>("filterTitle");
    // The title lies inside the button, so a click on it has to get through to the header.
    ASSERT_TRUE(header->isAncestorOf(title));
    // Through the window, as a user's click arrives: whatever is under the pointer gets it.
    const QPoint onTitle = title->mapTo(panel.get(), QPoint(4, title->height() / 2));
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, onTitle);
    EXPECT_TRUE(panel->isExpanded());
    EXPECT_TRUE(shown("filterBody"));
    // Far from the first click, so the two do not make a double click.
    const QPoint onGap = header->mapTo(panel.get(), QPoint(header->width() * 3 / 4, header->height() / 2));
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, onGap);
    EXPECT_FALSE(panel->isExpanded());
    EXPECT_FALSE(shown("filterBody"));

    EXPECT_TRUE(header->focusPolicy() & Qt::TabFocus);
    for (const QWidget* inside : header->findChildren<QWidget*>())
        EXPECT_EQ(inside->focusPolicy(), Qt::NoFocus) << "one stop for the keyboard";
    header->setFocus();
    // Starting closed, the four keys open, close, open and close the panel. Comparing with the
    // state before each key also catches one that toggles twice.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        const bool before = panel->isExpanded();
        QTest::keyClick(header, key);
        EXPECT_NE(panel->isExpanded(), before) << "key " << key;
        EXPECT_EQ(shown("filterBody"), panel->isExpanded()) << "key " << key;
        EXPECT_EQ(header->isChecked(), panel->isExpanded()) << "key " << key;
    }
    EXPECT_TRUE(handed.isEmpty()) << "opening and closing changes no filter";
}

TEST_F(Panel, OptionsThatComeLaterBringTheRangeAndTheChoices)
{
    open({});
    panel->setFilterOptions(options());
    EXPECT_TRUE(shown("difficultyRow"));
    EXPECT_EQ(entries(part<DropDown>("ownerCombo")), QStringList({"All Owners", "aa", "bb"}));
    EXPECT_EQ(entries(part<DropDown>("leaderCombo")), QStringList({"All Leaders", "01"}));
    EXPECT_EQ(entries(part<DropDown>("heightCombo")), QStringList({"All Heights", "100", "200"}));
    // The range spans the smallest and largest difficulty, 2 and 7, without the user touching the
    // slider.
    EXPECT_EQ(panel->currentFilters().difficultyRange, (QList<qint64>{2, 7}));
    EXPECT_TRUE(handed.isEmpty()) << "setting the range up hands nothing over";
}

TEST_F(Panel, DifficultiesTwoThreeSevenMakeTwoStepsWhoseMiddleIsStoredAsFive)
{
    open(options());
    auto* slider = part<RangeSlider>("difficultySlider");
    EXPECT_EQ(slider->minimum(), 2);
    EXPECT_EQ(slider->maximum(), 7);
    EXPECT_EQ(slider->steps(), 2);
    // Focus arriving backwards picks the high handle, so one Left takes it from 7 down one step of
    // 2.5 to 4.5.
    slider->setFocus(Qt::BacktabFocusReason); // the high handle
    QTest::keyClick(slider, Qt::Key_Left);
    // The panel keeps the exact 4.5 while the query holds whole numbers, so 4.5 is rounded up to 5
    // on hand-over.
    EXPECT_EQ(panel->difficultyRange(), (std::pair<double, double>{2, 4.5}));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.last().difficultyRange, (QList<qint64>{2, 5}));
}

TEST_F(Panel, SingleDifficultyGivesOneStepWithBothEndsTogether)
{
    // Counting gaps between values would give zero steps for a single difficulty; the slider keeps
    // at least one, with both handles at 6.
    open({.difficulties = {6}});
    auto* slider = part<RangeSlider>("difficultySlider");
    EXPECT_EQ(slider->steps(), 1);
    EXPECT_EQ(slider->low(), 6);
    EXPECT_EQ(slider->high(), 6);
}

TEST_F(Panel, ChoicesAreHandedOverAndAllOwnersRemovesTheOwner)
{
    open(options());
    // Moving to entry 2 passes "aa" first, hence the check on the last query.
    choose("ownerCombo", 2);
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(handed.last().owner, "bb");
    choose("ownerCombo", 0);
    EXPECT_EQ(handed.last().owner, std::nullopt) << "\"All Owners\" must remove the owner, not store \"\"";
    choose("heightCombo", 1);
    EXPECT_EQ(handed.last().height, 100);
    choose("statusCombo", 2);
    EXPECT_EQ(handed.last().statusFilter, JobStatusFilter::stopped);
    choose("statusCombo", 5);
    EXPECT_EQ(handed.last().statusFilter, JobStatusFilter::failed);
    choose("sortCombo", 3);
    EXPECT_EQ(handed.last().sortBy, JobSortOption::difficultyAsc);
}

TEST_F(Panel, EachKeystrokeInTheSearchIsHandedOverHalfASecondLater)
{
    open(options());
    auto* search = part<QLineEdit>("contentSearch");
    // Each key starts its own delay instead of restarting a shared one, so two keys give two
    // queries. Both keys are in before either delay ends, so both queries read "ab".
    QTest::keyClicks(search, "ab");
    EXPECT_TRUE(handed.isEmpty()) << "handed over before the delay";
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 2; }, 2000));
    EXPECT_EQ(handed[0].content, "ab") << "each hand-over carries the filters as they are then";
    EXPECT_EQ(handed[1].content, "ab");

    search->clear();
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 3; }, 2000));
    EXPECT_EQ(handed.last().content, std::nullopt);

    // Leaves a hand-over pending when the panel is destroyed. The 800 ms wait outlasts the half
    // second, so a late one would show up as a fourth entry.
    QTest::keyClick(search, Qt::Key_X);
    panel.reset(); // the screen closes within the half second
    EXPECT_FALSE(waitUntil([&] { return handed.size() > 3; }, 800));
}

TEST_F(Panel, ResetLeavesTheDefaultsAndTheWholeRangeAndHandsOverOnce)
{
    open(options());
    QTest::keyClicks(part<QLineEdit>("contentSearch"), "c0");
    choose("ownerCombo", 1);
    auto* slider = part<RangeSlider>("difficultySlider");
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Right);
    // Waiting for all four also drains the delayed keystrokes; otherwise one could arrive after
    // the reset and blur the count of five.
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 4; }, 2000)); // two keystrokes, the owner, the range

    click(part<QPushButton>("resetButton"));
    ASSERT_EQ(handed.size(), 5);
    // With options present, the default is the whole range 2 to 7 rather than no range.
    const JobQuery defaults{.difficultyRange = QList<qint64>{2, 7}};
    EXPECT_EQ(handed.last(), defaults);
    EXPECT_EQ(panel->currentFilters(), defaults);
    EXPECT_TRUE(part<QLineEdit>("contentSearch")->text().isEmpty());
    EXPECT_EQ(part<DropDown>("ownerCombo")->currentIndex(), 0);
    EXPECT_EQ(slider->low(), 2);
    EXPECT_EQ(slider->high(), 7);
    EXPECT_FALSE(waitUntil([&] { return handed.size() > 5; }, 800)) << "emptying the search handed over again";
}
