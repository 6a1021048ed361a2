#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The preferences as they are written: each key with its value's JSON text.
using PreferenceEntries = QMap<QString, QByteArray>;

// Writes the preferences document on a thread of its own, so the UI never waits for
// the disk. Only the newest document matters: one submitted while another is being
// written replaces any still waiting, and the writes in between are never made.
class PreferencesWriter : public QObject {
    Q_OBJECT
public:
    explicit PreferencesWriter(QString path, QObject* parent = nullptr);
    // Writes what is still waiting before it returns: nothing submitted is lost.
    ~PreferencesWriter() override;

    void submit(quint64 generation, PreferenceEntries entries);

    // One write of the whole document: to a temporary file beside it, flushed to the
    // disk, then renamed into place, so a crash leaves the old or the new document,
    // never a torn one. The reason it failed, or none.
    static std::optional<QString> write(const QString& path, const PreferenceEntries& entries);
    static QByteArray documentText(const PreferenceEntries& entries);

signals:
    // On the thread that made the writer, once per write made; empty error on success.
    void written(quint64 generation, const QString& error);

private:
    void run();

    const QString _path;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<std::pair<quint64, PreferenceEntries>> _pending;
    bool _stopping = false;
    std::thread _thread;
};
