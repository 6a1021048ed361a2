#include "support/log_capture.h"

#include <QMutexLocker>

#include <atomic>
#include <cstring>

namespace {
std::atomic<LogCapture*> active{nullptr};
}

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = active.load();
    if (capture && context.category && std::strcmp(context.category, "quorix") == 0) {
        QMutexLocker lock(&capture->_mutex);
        capture->_lines.append(message);
        return;
    }
    if (capture && capture->_previous)
        capture->_previous(type, context, message);
}

LogCapture::LogCapture()
{
    active.store(this);
    _previous = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(_previous);
    active.store(nullptr);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&_mutex);
    return _lines;
}
