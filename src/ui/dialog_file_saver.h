#pragma once

#include "platform/file_saver.h"

// Asks with the desktop's own save dialog, opened over the active window; never
// blocks the event loop while the user chooses.
class DialogFileSaver : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName, QString mediaType) override;
};
