#pragma once

#include "platform/file_opener.h"

// Opens the file the test chose, as if the user had picked it (none: the user
// cancelled); put in place for as long as it exists.
class FixedFileOpener : public FileOpener {
public:
    FixedFileOpener() { FileOpener::setInstance(this); }
    ~FixedFileOpener() override { FileOpener::setInstance(nullptr); }

    QCoro::Task<std::optional<OpenedFile>> open(QString extension) override
    {
        lastExtension = extension;
        if (path.isEmpty())
            co_return std::nullopt;
        co_return readWholeFile(path);
    }

    QString path;
    QString lastExtension;
};
