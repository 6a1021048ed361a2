#pragma once

#include "models/job_field_validator.h"
#include "models/nonce_shard.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

// What the headless miner is asked to do, read from its command line and the
// scheduler's variables. The job's fields pass the create dialog's validator, so a
// fault reads the same on both; anything else wrong is one sentence too.
struct MineOptions {
    QString content;
    QString leader;
    QString owner;
    qint64 height = 0;
    QString rewardType;
    qint64 difficulty = 0;
    qint64 rangeStart = 0; // the whole range asked for
    qint64 rangeEnd = 0;
    NonceShard shard;
    NonceShard::Slice slice{0, 0}; // the part of the range this copy mines
    int cores = 1;
    double speed = 1.0;
    bool fullSpeed = false;
    // Every attempt hashes at this second rather than the current one: which nonces of
    // a slice hold a ticket is then fixed, so a search split or restarted is one search.
    std::optional<qint64> timestamp;
    QUrl node;
    QString user;
    QString password; // from --password-file or QUORIX_NODE_PASSWORD, never the command line
    QString statePath;
    bool json = false;
    bool broadcast = true;

    static constexpr double kSlowest = 0.5;
    static constexpr double kFastest = 5.0;
    static constexpr int kMostCores = 1024;
    // A password file holds one line; /dev/zero as one must not fill the memory.
    static constexpr qsizetype kMostPasswordFileBytes = 4 * 1024;

    // `arguments` as main() has them, the program's name first. A sentence saying what
    // is wrong, for the first fault found.
    static std::variant<MineOptions, QString> parse(const QStringList& arguments,
                                                    const QProcessEnvironment& environment);
    // The usage, for --help and after a fault.
    static QString usage();
};
