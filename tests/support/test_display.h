#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

// The X display that scripts/with-display provides; none where the test runs without it.
inline std::optional<QByteArray> testDisplay()
{
    const QByteArray display = qgetenv("QUORIX_TEST_DISPLAY");
    return display.isEmpty() ? std::nullopt : std::optional(display);
}

// A press of Shift on the display, as a user's (xdotool's XTEST input, which resets the
// display's idle time); back once the key is down and up again.
inline void pressShift(const QByteArray& display)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
    ASSERT_TRUE(xdotool.waitForFinished(10'000)) << "xdotool did not finish";
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}
