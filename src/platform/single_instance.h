#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

class QLocalServer;

// One running copy per profile. The first start takes a lock file in the profile's
// folder and answers later starts on a local socket that only this user can reach; a
// later start hands its arguments over and ends, writing nothing. A lock left by a
// copy that was killed is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the profile's copy
        HandedOver,  // the running copy took the arguments (and raised its window)
        NoAnswer,    // the lock is held, but its holder did not answer in time
    };

    explicit SingleInstance(const QString& profileFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocks for at most `waitMs` while the running copy answers: call before any
    // window exists.
    Claim claim(const QStringList& arguments, int waitMs = 2000);

signals:
    // A later start on this profile, with its arguments.
    void laterStart(const QStringList& arguments);

private:
    bool _listen();
    Claim _handOver(const QStringList& arguments, int waitMs);

    QLockFile _lock;
    QString _serverName;
    QLocalServer* _server = nullptr;
};
