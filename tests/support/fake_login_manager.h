#pragma once

#include "support/fake_bus_service.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

// logind's manager, org.freedesktop.login1 on the test's private session bus (standing
// in for the system bus), served from a connection of its own. Inhibit hands out the
// write end of a pipe and keeps the read end, so the test sees when the caller lets go.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLoginManager();
    ~FakeLoginManager() override;

    bool registered() const { return _served.registered(); }
    // Every copy of the handed-out descriptor is closed: the inhibition has ended.
    bool inhibitionEnded() const;
    // "Inhibit(what, who, why, mode)", in order.
    QStringList calls;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    FakeBusService _served;
    int _readEnd = -1;
};
