/*
 * Drives a slider with two handles by mouse, by keyboard and through the accessibility interface,
 * and checks that the three follow the same rules. Values sit on evenly spaced steps, and a handle
 * pushed past the other one stops at it, so low may equal high but not exceed it. Signal spies
 * tell the two signals apart: valuesChanged comes while a handle moves, released once the user has
 * finished a move.
 */
#include "widgets/range_slider.h"

#include "support/ui_test_helpers.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(RangeSlider, HandlesSnapToStepsAndNeverCross)
{
    RangeSlider slider;
    // The third argument is the number of steps across the range, not their size: two steps over
    // 2..7 are 2.5 wide, so a handle can rest at 2, 4.5 or 7.
    slider.setRange(2, 7, 2);
    slider.setValues(2, 7);
    EXPECT_EQ(slider.low(), 2);
    EXPECT_EQ(slider.high(), 7);
    slider.setValues(9, -1); // out of range and upside down
    EXPECT_EQ(slider.low(), 2);
    EXPECT_EQ(slider.high(), 7);

    // The mouse positions below are worked out from the widget's width and height, so its size is
    // fixed first.
    slider.resize(400, slider.sizeHint().height());
    slider.show();
    // Attached after setValues, so the spies count only what the mouse does.
    QSignalSpy moved(&slider, &RangeSlider::valuesChanged);
    QSignalSpy released(&slider, &RangeSlider::released);
    const int y = slider.height() / 2;
    // Press on the high handle, drag over the low one: it stops there.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 12, y));
    QTest::mouseMove(&slider, QPoint(slider.width() / 2 + 10, y));
    EXPECT_EQ(slider.high(), 4.5) << "the middle of 2..7 in two steps";
    QTest::mouseMove(&slider, QPoint(2, y));
    EXPECT_EQ(slider.high(), 2);
    EXPECT_EQ(slider.low(), 2);
    EXPECT_EQ(released.count(), 0) << "released before the user let go";
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(released.count(), 1);
    // The drag changed the high value twice, from 7 to 4.5 and then to 2.
    EXPECT_GE(moved.count(), 2);
}

TEST(RangeSlider, KeyboardMovesEachHandleInTurn)
{
    QWidget window;
    // Qt's default tab order follows the order in which the widgets are created, so the slider has
    // to be made between the two line edits.
    auto* before = new QLineEdit(&window);
    auto* slider = new RangeSlider(&window);
    auto* after = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(slider), static_cast<QWidget*>(after)})
        column->addWidget(w);
    slider->setRange(0, 10, 10);
    slider->setValues(0, 10);
    window.show();
    // Without keyboard focus in the window the key presses would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(takesTheKeyboard(&window));
    before->setFocus();
    QSignalSpy released(slider, &RangeSlider::released);

    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_EQ(slider->focusedHandle(), RangeSlider::Handle::Low);
    ASSERT_TRUE(pressKey(Qt::Key_Right, "Right"));
    ASSERT_TRUE(pressKey(Qt::Key_Right, "Right"));
    // Ten steps over 0..10 make each arrow key worth 1.
    EXPECT_EQ(slider->low(), 2);

    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab")); // on to the high handle, still in the slider
    EXPECT_TRUE(slider->hasFocus());
    EXPECT_EQ(slider->focusedHandle(), RangeSlider::Handle::High);
    ASSERT_TRUE(pressKey(Qt::Key_Left, "Left"));
    // Left has taken the high handle from 10 to 9; Home aims for the start of the range, 0, but
    // the low handle is at 2.
    ASSERT_TRUE(pressKey(Qt::Key_Home, "Home")); // stops at the low handle
    EXPECT_EQ(slider->high(), 2);
    EXPECT_EQ(slider->low(), 2);
    // Two Rights, one Left and one Home; the Tabs move no handle and do not count.
    EXPECT_EQ(released.count(), 4) << "each key that moves a handle is a let-go";

    ASSERT_TRUE(pressKey(Qt::Key_Tab, "Tab"));
    EXPECT_TRUE(after->hasFocus()) << "Tab leaves the slider after its second handle";
}

// A screen reader meets a slider, not an empty pane: its value is the focused handle's,
// which it can set as the keys do, and the range as a whole is read out as text.
TEST(RangeSlider, AssistiveTechnologyReadsAndMovesTheFocusedHandle)
{
    RangeSlider slider;
    slider.setAccessibleName(QStringLiteral("Difficulty Range"));
    slider.setRange(0, 10, 10);
    slider.setValues(2, 8);
    // Qt's accessibility cache owns the interface, so the test does not delete it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    EXPECT_EQ(node->text(QAccessible::Name), "Difficulty Range");
    // The text gives both ends, while the numeric value interface below speaks for one handle at a
    // time.
    EXPECT_EQ(node->text(QAccessible::Value), "2 to 8");
    EXPECT_EQ(node->text(QAccessible::Description), "2 to 8");
    QAccessibleValueInterface* value = node->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(value->maximumValue().toDouble(), 10);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 1);
    EXPECT_EQ(value->currentValue().toDouble(), 2) << "the low handle has the focus first";

    QSignalSpy released(&slider, &RangeSlider::released);
    value->setCurrentValue(9.6); // past the high handle, off the steps
    EXPECT_EQ(slider.low(), 8) << "the low handle stops at the high one";
    EXPECT_EQ(slider.high(), 8);
    EXPECT_EQ(released.count(), 1) << "a value set is a let-go, as a key is";
    EXPECT_EQ(node->text(QAccessible::Value), "8 to 8");
    value->setCurrentValue(8);
    EXPECT_EQ(released.count(), 1) << "no move, no let-go";
}
