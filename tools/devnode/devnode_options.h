#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What the devnode was asked to be, from its command line.
struct DevnodeOptions {
    static constexpr quint16 kDefaultPort = 18400;
    static constexpr int kDefaultDifficulty = 6;
    static constexpr qint64 kDefaultHeight = 1000;
    // 105,000,000 coins: half the cap, so the miner shows a coin efficiency of 50.00%.
    static constexpr qint64 kDefaultSupply = 10'500'000'000'000'000;
    static constexpr const char* kDefaultLeader = "7a1f0c2b9e4d3a5f6b8c0d1e2f3a4b5c6d7e8f90";

    quint16 port = kDefaultPort;
    QString tlsCertificatePath; // empty: plain HTTP
    QString user;               // empty: no authentication
    QString password;
    int difficulty = kDefaultDifficulty;
    bool checkLeader = false;
    QString leader = QString::fromLatin1(kDefaultLeader);
    qint64 height = kDefaultHeight;
    qint64 supply = kDefaultSupply;
    QString profilesPath;
    QHash<QString, int> failures; // method -> HTTP status it is forced to answer
    int delayMs = 0;

    // Prints the help and exits for --help; throws MinerError for unusable values.
    static DevnodeOptions parse(const QStringList& arguments);
};
