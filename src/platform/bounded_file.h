#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

// Reads a small file that comes from outside (a state file, a password file) no further
// than a bound: a device or pipe reports no size, or a false one, and /dev/zero never
// ends, so the bytes are counted as they arrive rather than trusted from the size.
namespace BoundedFile {

enum class Fault {
    Missing,    // no such file
    Unreadable, // the system's reason in `reason`
    TooLarge,   // more than the bound
};

struct Failure {
    Fault fault;
    QString reason{};
};

// The whole file at `path` when it holds at most `maxBytes`.
std::variant<QByteArray, Failure> read(const QString& path, qsizetype maxBytes);

} // namespace BoundedFile
