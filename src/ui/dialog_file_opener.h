#pragma once

#include "platform/file_opener.h"

// Asks with the desktop's own open dialog, over the active window; never blocks the
// event loop while the user chooses.
class DialogFileOpener : public FileOpener {
public:
    QCoro::Task<std::optional<OpenedFile>> open(QString extension) override;
};
