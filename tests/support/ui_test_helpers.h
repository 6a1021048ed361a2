#pragma once

#include "support/signal_wait.h"
#include "widgets/message_line.h"
#include "widgets/snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

// Finds a named widget of a type below `root`; nullptr when absent.
template<typename T>
T* findNamed(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

inline QString labelText(const QWidget* root, const QString& name)
{
    const auto* label = findNamed<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// What the window holding `context` tells the user now: a dialog's message line, or else
// the window's snackbar.
inline QString shownMessage(QWidget* context)
{
    if (const MessageLine* line = MessageLine::of(context))
        return line->text();
    return Snackbar::of(context)->text();
}

// Clicks the button's middle. On xcb a dialog just mapped can for a moment be back at
// the size it was created with (a stale configure from the window manager), which
// leaves its buttons nothing to hit; the click waits until the button has an area.
inline void click(QAbstractButton* button)
{
    waitUntil([button] { return !button->rect().isEmpty(); });
    QTest::mouseClick(button, Qt::LeftButton);
}

// The shown window (a dialog) of that name, once it is there; nullptr if it never is.
template<typename T = QWidget>
T* shownWindow(const QString& name)
{
    T* found = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                found = qobject_cast<T*>(widget);
        return found != nullptr;
    });
    return found;
}

// Waits until no window of that name is shown.
inline bool windowGone(const QString& name)
{
    return waitUntil([&] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::none_of(all.cbegin(), all.cend(),
                            [&](QWidget* w) { return w->objectName() == name && w->isVisible(); });
    });
}

// Types into a line edit below `root` in place of what it held.
inline void retype(const QWidget* root, const QString& name, const QString& text)
{
    auto* input = root->findChild<QLineEdit*>(name);
    input->clear();
    QTest::keyClicks(input, text);
}

// On a real X display (the xcb runs) input goes through the X server, as a user's
// does: only the active window gets keys, and the wheel goes to what is under the
// pointer. Offscreen, the same input is delivered by Qt's test functions.
inline bool onRealDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

inline bool runXdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Waits until the window of `widget` is the one keys go to, asking for it as a window
// manager does for a new dialog. (QTest::qWaitForWindowActive also accepts the
// dialog's parent window having the focus.)
inline bool takesTheKeyboard(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    if (!window)
        return false;
    if (QGuiApplication::focusWindow() != window)
        widget->activateWindow();
    return waitUntil([window] { return QGuiApplication::focusWindow() == window; });
}

// Presses and releases a key in the window that has the focus. `xName` is the X key
// name ("Return", "Tab", "space").
inline bool pressKey(Qt::Key key, const QString& xName)
{
    if (onRealDisplay()) {
        const bool sent = runXdotool({QStringLiteral("key"), xName});
        QTest::qWait(100); // the X server, then Qt's event queue
        return sent;
    }
    // Through the window that has the focus, as the window system hands keys over.
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        return false;
    QTest::keyClick(window, key);
    return true;
}

// A key with modifiers, as pressKey: `xName` as xdotool names it ("ctrl+n").
inline bool pressKeys(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& xName)
{
    if (onRealDisplay()) {
        const bool sent = runXdotool({QStringLiteral("key"), xName});
        QTest::qWait(150);
        return sent;
    }
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        return false;
    QTest::keyClick(window, key, modifiers);
    return true;
}

// Types text into the widget that has the focus, as the keyboard does.
inline bool typeText(const QString& text)
{
    if (onRealDisplay()) {
        const bool sent = runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"), text});
        QTest::qWait(100);
        return sent;
    }
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return false;
    QTest::keyClicks(focused, text);
    return true;
}

// Presses Tab until the focus is on a widget that `wanted` accepts; false if it comes
// round without reaching one.
inline bool tabTo(const std::function<bool(QWidget*)>& wanted, int most = 80)
{
    for (int i = 0; i < most; ++i) {
        if (QApplication::focusWidget() && wanted(QApplication::focusWidget()))
            return true;
        if (!pressKey(Qt::Key_Tab, QStringLiteral("Tab")))
            return false;
    }
    return QApplication::focusWidget() && wanted(QApplication::focusWidget());
}

inline bool tabToNamed(const QString& name)
{
    return tabTo([&](QWidget* w) { return w->objectName() == name; });
}

// One notch of the wheel, downwards, over the middle of `widget`.
inline bool wheelDownOver(QWidget* widget)
{
    const QPoint local = widget->rect().center();
    if (onRealDisplay()) {
        const QPoint global = widget->mapToGlobal(local);
        // No --sync: it waits for ever when the pointer is there already; the X server
        // takes the move and the click in order anyway.
        const bool sent = runXdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                                      QString::number(global.y()), QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(100);
        return sent;
    }
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As if from the window system: only then is it passed on to the parents that
    // the widget leaves it to.
    // (sendEvent would mark it as sent by the program).
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
    return true;
}
