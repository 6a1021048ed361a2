#include "widgets/switch_tile.h"

#include "support/ui_test_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A screen reader flips the switch by its toggle action: that is the user's flip, as a
// click is, so the tile tells its owner; a disabled switch does not move. It reads out
// as a check box named by the title, described by the line under it.
TEST(SwitchTile, AScreenReadersToggleIsTheUsersFlip)
{
    SwitchTile tile(QStringLiteral("Use SSL"), QStringLiteral("Enable for HTTPS connection"));
    QSignalSpy toggled(&tile, &SwitchTile::toggled);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(tile.findChild<QAbstractButton*>("tileSwitch"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_EQ(node->text(QAccessible::Name), "Use SSL");
    EXPECT_EQ(node->text(QAccessible::Description), "Enable for HTTPS connection");
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(node->state().checkable);
    EXPECT_FALSE(node->state().checked);

    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(tile.isChecked());
    EXPECT_TRUE(node->state().checked);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());

    tile.setSwitchEnabled(false);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(tile.isChecked());
    EXPECT_EQ(toggled.count(), 1);
}
