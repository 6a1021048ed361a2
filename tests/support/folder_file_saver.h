#pragma once

#include "platform/file_saver.h"

#include <QTemporaryDir>

// Saves every file into a folder of the test's, as if the user chose it there; put in
// place for as long as it exists.
class FolderFileSaver : public FileSaver {
public:
    FolderFileSaver() { FileSaver::setInstance(this); }
    ~FolderFileSaver() override { FileSaver::setInstance(nullptr); }

    QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName, QString mediaType) override
    {
        lastMediaType = mediaType;
        const QString path = folder.filePath(fileName);
        writeFileAtomically(path, bytes);
        lastPath = path;
        co_return path;
    }

    QTemporaryDir folder;
    QString lastPath;
    QString lastMediaType;
};
