#pragma once

// quorix-mine's binary run as a scheduler runs it, for the tests of the headless miner.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace MineTest {

using Json = nlohmann::json;

inline const QString kContent = "0x" + QString(64, u'e');
inline const QString kLeader = QString::fromLatin1("7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90");
inline const QString kOwner = QString(40, u'c');
constexpr qint64 kSecond = 1'750'000'000; // a fixed second: which nonces hold a ticket is fixed

QStringList jobArguments(const QString& range, int difficulty = 6);

// One run of quorix-mine (or of `program`, which starts it); its standard output read as
// JSON lines. `beforeStart` runs in the child before it starts (a umask, say);
// `environment` holds variables it gets beside this process's ("NAME=value").
class MineRun {
public:
    explicit MineRun(const QStringList& arguments, const QString& program = QStringLiteral(QUORIX_MINE_PATH),
                     std::function<void()> beforeStart = {}, const QStringList& environment = {});
    ~MineRun();

    bool waitForExit(int timeoutMs = 120'000);
    int exitCode() const { return _process.exitCode(); }
    void terminate();

    const QList<Json>& lines() const { return _lines; }
    Json outcome() const { return !_lines.isEmpty() ? _lines.last() : Json(); }
    std::optional<Json> firstProgress() const;
    std::string diagnostics();
    // All it wrote to its standard error (the log) so far, not read before.
    std::string standardError();

private:
    void read();

    QProcess _process;
    QByteArray _buffer;
    QList<Json> _lines;
};

// The first ticket nonce from 0 at the fixed second, found by one unthrottled worker,
// which goes through the range in order: its outcome line.
Json firstTicket();

// The state file at `path`, parsed.
Json stateOf(const QString& path);
QByteArray bytesOf(const QString& path);

} // namespace MineTest
