#pragma once

#include "models/identity_list.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The file that holds the identity list (private keys sealed), beside the preferences
// document: "identities.json" in its folder. Read and written off the UI thread; a
// write replaces the file whole and atomically. What is written is what can be read back:
// one bound for both (IdentityList::kMaxBytes unless a test gives a smaller one).
class IdentityFile {
public:
    // Beside the preferences document the process uses now.
    static QString defaultPath();
    explicit IdentityFile(QString path = defaultPath(), qint64 maxBytes = IdentityList::kMaxBytes);

    // None when there is no file yet; MinerError naming the file when it cannot be read
    // (a folder in its place, or larger than the bound, included).
    QCoro::Task<std::optional<QByteArray>> read() const;
    // MinerError naming the file when it cannot be written, and, before anything is written,
    // for bytes over the bound; the old file then stays.
    QCoro::Task<void> write(QByteArray bytes) const;
    // Renames the file (or whatever stands in its place) to "<name>.unreadable-<ms>", whole,
    // and answers the new path.
    QCoro::Task<QString> setAside() const;

    const QString& path() const { return _path; }

private:
    QString _path;
    qint64 _maxBytes;
};
