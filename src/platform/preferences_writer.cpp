#include "platform/preferences_writer.h"

#include "platform/atomic_file.h"

#include <nlohmann/json.hpp>

PreferencesWriter::PreferencesWriter(QString path, QObject* parent)
    : QObject(parent), _path(std::move(path)), _thread([this] { run(); })
{
}

PreferencesWriter::~PreferencesWriter()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void PreferencesWriter::submit(quint64 generation, PreferenceEntries entries)
{
    {
        const std::lock_guard lock(_mutex);
        _pending.emplace(generation, std::move(entries));
    }
    _wake.notify_one();
}

void PreferencesWriter::run()
{
    for (;;) {
        std::pair<quint64, PreferenceEntries> next;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _pending || _stopping; });
            if (!_pending)
                return;
            next = std::move(*_pending);
            _pending.reset();
        }
        const QString error = write(_path, next.second).value_or(QString());
        QMetaObject::invokeMethod(
            this, [this, generation = next.first, error] { emit written(generation, error); },
            Qt::QueuedConnection);
    }
}

QByteArray PreferencesWriter::documentText(const PreferenceEntries& entries)
{
    qsizetype size = 4;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        size += it.key().size() * 2 + it.value().size() + 10;
    QByteArray text;
    text.reserve(size);
    text += "{";
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        text += it == entries.cbegin() ? "\n  " : ",\n  ";
        text += QByteArray::fromStdString(nlohmann::json(it.key().toStdString()).dump());
        text += ": ";
        text += it.value();
    }
    text += "\n}\n";
    return text;
}

std::optional<QString> PreferencesWriter::write(const QString& path, const PreferenceEntries& entries)
{
    return AtomicFile::write(path, documentText(entries));
}
