/*
 * Checks that messages for an open dialog appear in a line of its own, while those for the window
 * behind it still go to the window's snackbar. The fixture opens a small dialog over a window and
 * fetches the dialog's line; the tests then speak only through Snackbar::showMessage and look at
 * where the text lands. The widget passed to that call decides the place.
 */
#include "widgets/message_line.h"

#include "support/ui_test_helpers.h"
#include "widgets/form_dialog.h"
#include "widgets/snackbar.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small dialog as the identity dialogs are: a sentence and two buttons.
class SmallDialog : public FormDialog {
public:
    explicit SmallDialog(QWidget* parent) : FormDialog(QStringLiteral("Small"), parent)
    {
        addText(QStringLiteral("Enter your password to access your identities"), "body");
        addButton(QStringLiteral("Cancel"), "secondary", QStringLiteral("cancelButton"));
        verify = addButton(QStringLiteral("Verify"), "primary", QStringLiteral("verifyButton"));
    }
    // Public so that the tests can use it both as the source of a message and as a mark for where
    // the buttons start.
    QPushButton* verify;
};

// A window with a small dialog open over it.
class DialogOverWindow : public ::testing::Test {
protected:
    // The dialog is a child of the window, which deletes it with the fixture. open() returns at
    // once instead of blocking, so the test goes on with the dialog up.
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        dialog = new SmallDialog(&window);
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        line = MessageLine::of(dialog);
        ASSERT_NE(line, nullptr);
    }

    QWidget window;
    SmallDialog* dialog = nullptr;
    MessageLine* line = nullptr;
};

} // namespace

TEST_F(DialogOverWindow, AMessageStandsAboveTheButtonsInsteadOfOverThem)
{
    EXPECT_FALSE(line->isVisible()) << "hidden while it has nothing to say";
    // The message is raised from a button, so the dialog's line has to be found from a widget
    // inside it. A minute keeps it from expiring during the checks.
    Snackbar::showMessage(dialog->verify, QStringLiteral("Incorrect password"), Snackbar::Kind::Error, 60'000);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Incorrect password");
    EXPECT_EQ(line->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(dialog->findChild<Snackbar*>(), nullptr) << "no bar over the dialog's buttons";
    // The layout may settle only after events are processed, so the position is waited for rather
    // than read once.
    ASSERT_TRUE(waitUntil([&] { return line->geometry().bottom() < dialog->verify->geometry().top(); }))
        << "line at " << line->y() << ", buttons at " << dialog->verify->y();
    EXPECT_FALSE(dialog->findChild<QScrollArea*>()->verticalScrollBar()->isVisible())
        << "the dialog grows for the line rather than squeezing its content";

    // The window's own messages stay the window's.
    Snackbar::showMessage(&window, QStringLiteral("Job 1 stopped"), Snackbar::Kind::Info);
    EXPECT_EQ(Snackbar::of(&window)->text(), "Job 1 stopped");
    EXPECT_EQ(line->text(), "Incorrect password");
}

TEST_F(DialogOverWindow, AMessageGoesWhenItsTimeIsUp)
{
    // 50 ms is long enough to see the line and short enough to wait for its end. The text must go
    // as well, not just the line.
    Snackbar::showMessage(dialog, QStringLiteral("Address copied to clipboard"), Snackbar::Kind::Success, 50);
    ASSERT_TRUE(line->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !line->isVisible(); }));
    EXPECT_TRUE(line->text().isEmpty());
}

// The line speaks in the snackbar's colours: green, orange, red, blue.
TEST_F(DialogOverWindow, EachKindHasTheSnackbarsColour)
{
    // Each hue compares colour channels instead of exact values, so it holds for both the strong
    // edge and the paler background.
    const struct {
        Snackbar::Kind kind;
        const char* name;
        bool (*hue)(const QColor&);
    } cases[] = {
        {Snackbar::Kind::Success, "success", [](const QColor& c) { return c.green() > c.red() && c.green() > c.blue(); }},
        {Snackbar::Kind::Warning, "warning", [](const QColor& c) { return c.red() > c.green() && c.green() > c.blue(); }},
        {Snackbar::Kind::Error, "error", [](const QColor& c) { return c.red() > c.green() && c.red() > c.blue(); }},
        {Snackbar::Kind::Info, "info", [](const QColor& c) { return c.blue() > c.green() && c.green() > c.red(); }},
    };
    for (const auto& c : cases) {
        Snackbar::showMessage(dialog, QStringLiteral("x"), c.kind, 60'000);
        const QImage shown = line->grab().toImage();
        // Samples the left edge and a spot 6 pixels from the right end; the one-letter message
        // keeps the text away from the second.
        const QColor edge = shown.pixelColor(1, shown.height() / 2);
        const QColor ground = shown.pixelColor(shown.width() - 6, shown.height() / 2);
        EXPECT_TRUE(c.hue(edge)) << c.name << ": edge " << edge.name().toStdString();
        EXPECT_TRUE(c.hue(ground)) << c.name << ": background " << ground.name().toStdString();
    }
}
