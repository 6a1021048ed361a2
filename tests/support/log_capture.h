#pragma once

#include <QMutex>
#include <QStringList>

// Collects the diagnostic log lines written while it exists, from any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }

private:
    friend void captureMessage(QtMsgType, const QMessageLogContext&, const QString&);
    mutable QMutex _mutex;
    QStringList _lines;
    QtMessageHandler _previous;
};
