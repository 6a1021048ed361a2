// Windows: the file's own buffers flushed to the disk, then moved over the target with
// the move written through.
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <windows.h>

namespace {

int errnoOf(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
}

} // namespace

namespace AtomicFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath()); // where it cannot be made, the file's creation fails
    const QString temporary =
        info.absoluteFilePath() + QStringLiteral(".tmp-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    const std::wstring temporaryName = QDir::toNativeSeparators(temporary).toStdWString();
    const std::wstring targetName = QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString();
    HANDLE file = CreateFileW(temporaryName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failure(path, errnoOf(GetLastError()));
    DWORD done = 0;
    const bool written = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &done, nullptr)
                         && done == DWORD(bytes.size()) && FlushFileBuffers(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!written || !MoveFileExW(temporaryName.c_str(), targetName.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = written ? GetLastError() : error;
        DeleteFileW(temporaryName.c_str());
        return failure(path, errnoOf(moveError));
    }
    return std::nullopt;
}

} // namespace AtomicFile
