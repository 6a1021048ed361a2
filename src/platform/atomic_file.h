#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a file whole and durably: the bytes go to a temporary file beside it (readable
// by this user only), each write checked, flushed to the disk and its size checked; only
// then is it renamed over the target and the folder flushed too. A crash leaves the old
// or the new file, and a failure (a full disk among them) leaves the old one as it was.
// Answers the sentence saying why it failed, or none.
namespace AtomicFile {

std::optional<QString> write(const QString& path, const QByteArray& bytes);

// The sentence for a write that failed with the system's error number: a full disk or
// quota gets its own, as the user can act on it.
QString failure(const QString& path, int error);

} // namespace AtomicFile
