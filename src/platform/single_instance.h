#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

class QLocalServer;

// One running copy per profile. The first start takes a lock file in the profile's
// folder and answers later starts on a local socket in a folder of this user's own; a
// later start hands its arguments over and ends, writing nothing. Either side talks only
// to a process of the same user. A lock left by a copy that was killed is taken over, and
// so is whatever lies under the socket's name.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the profile's copy
        HandedOver,  // the running copy took the arguments (and raised its window)
        NoAnswer,    // the lock is held, but its holder did not answer in time
        // A lock no copy answers for, in a folder that cannot take a new one:
        ReadOnlyFolder, // the profile's folder is read-only
        FullDisk,       // the disk that holds it is full
    };

    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most `waitMs` while the running copy answers: call before any
    // window exists.
    Claim claim(const QStringList& arguments, int waitMs = 2000);

    // Where later starts on the profile find its running copy; empty when no folder of
    // this user's own can hold it.
    static QString socketPath(const QString& profileFolder);

signals:
    // A later start on this profile, with its arguments.
    void laterStart(const QStringList& arguments);

private:
    bool _listen();
    Claim _handOver(const QStringList& arguments, int waitMs);

    const QString _folder;
    QLockFile _lock;
    QString _serverName;
    QLocalServer* _server = nullptr;
    bool _toldOfStranger = false;
};
