#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a file whole: the bytes go to a temporary file beside it, are flushed to the
// disk and renamed into place, so a crash leaves the old or the new file, never a torn
// one. Answers the reason it failed, or none.
namespace AtomicFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
