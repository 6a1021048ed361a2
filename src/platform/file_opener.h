#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Lets the user pick a file to read (the desktop's open dialog) and reads it. The
// application puts its implementation in place at start-up; tests put their own.
class FileOpener {
public:
    struct OpenedFile {
        QString fileName; // without the folder
        QByteArray bytes;
    };

    // Files larger than this are refused rather than read into memory.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    virtual ~FileOpener() = default;

    // The file the user picked, or none when they picked none. `extension` (without
    // the dot) narrows the choice. Fails (MinerError) when the file cannot be read.
    virtual QCoro::Task<std::optional<OpenedFile>> open(QString extension) = 0;

    // Fails with a clear message until one is put in place.
    static FileOpener& instance();
    static void setInstance(FileOpener* opener);
};

// The whole file at `path`; fails (MinerError) when it cannot be read or is too large.
FileOpener::OpenedFile readWholeFile(const QString& path);
