// The identities' JSON export: its two hand-over buttons share a row only when there
// is room for both.
#include "widgets/json_export_dialog.h"

#include "support/ui_test_helpers.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(JsonExportDialog, ButtonsStandSideBySideFromFourHundredPixelsOfContent)
{
    JsonExportDialog dialog(R"({"identities": []})", nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(findNamed<QPlainTextEdit>(&dialog, "jsonText")->toPlainText(), R"({"identities": []})");
    dialog.resize(600, dialog.height());
    EXPECT_TRUE(waitUntil([&] { return dialog.buttonsSideBySide(); }));
    dialog.resize(380, dialog.height());
    EXPECT_TRUE(waitUntil([&] { return !dialog.buttonsSideBySide(); })) << "one above the other when narrow";
    dialog.resize(600, dialog.height());
    EXPECT_TRUE(waitUntil([&] { return dialog.buttonsSideBySide(); }));
}
