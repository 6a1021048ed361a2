#include "support/fake_power_management.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
} // namespace

FakePowerManagement::FakePowerManagement() : _served(kService, kPath, this) {}

uint FakePowerManagement::Inhibit(const QString& application, const QString& reason)
{
    calls.append(QStringLiteral("Inhibit(%1, %2) = %3").arg(application, reason).arg(++_lastCookie));
    return _lastCookie;
}

void FakePowerManagement::UnInhibit(uint cookie)
{
    calls.append(QStringLiteral("UnInhibit(%1)").arg(cookie));
}
