#pragma once

#include "support/fake_bus_service.h"

#include <QObject>
#include <QStringList>

// The desktop's power manager, org.freedesktop.PowerManagement on the test's private
// session bus. Hands out cookies 1, 2, ... and records every call.
class FakePowerManagement : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public:
    FakePowerManagement();

    bool registered() const { return _served.registered(); }
    // "Inhibit(application, reason) = cookie" and "UnInhibit(cookie)", in order.
    QStringList calls;

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    FakeBusService _served;
    uint _lastCookie = 0;
};
