#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The file that holds the identity list (private keys sealed), beside the preferences
// document: "identities.json" in its folder. Read and written off the UI thread; a
// write replaces the file whole and atomically.
class IdentityFile {
public:
    // Beside the preferences document the process uses now.
    static QString defaultPath();
    explicit IdentityFile(QString path = defaultPath());

    // None when there is no file yet; MinerError naming the file when it cannot be read.
    QCoro::Task<std::optional<QByteArray>> read() const;
    // MinerError naming the file when it cannot be written; the old file then stays.
    QCoro::Task<void> write(QByteArray bytes) const;
    // Renames the file to "<name>.unreadable-<ms>" and answers the new path.
    QCoro::Task<QString> setAside() const;

    const QString& path() const { return _path; }

private:
    QString _path;
};
