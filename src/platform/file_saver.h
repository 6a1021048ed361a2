#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Hands a file to the user: asks where to keep it (the desktop's save dialog) and
// writes it there. The application puts its implementation in place at start-up;
// tests put one that writes into a folder of theirs.
class FileSaver {
public:
    virtual ~FileSaver() = default;

    // The path written, or none when the user chose no place. Fails (MinerError) when
    // the file cannot be written.
    virtual QCoro::Task<std::optional<QString>> save(QByteArray bytes, QString fileName, QString mediaType) = 0;

    // Fails with a clear message until one is put in place.
    static FileSaver& instance();
    static void setInstance(FileSaver* saver);
};

// Writes the whole file or nothing (a temporary file renamed into place).
void writeFileAtomically(const QString& path, const QByteArray& bytes);
