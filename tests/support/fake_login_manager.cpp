#include "support/fake_login_manager.h"

#include <poll.h>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
} // namespace

FakeLoginManager::FakeLoginManager() : _served(kService, kPath, this) {}

FakeLoginManager::~FakeLoginManager()
{
    if (_readEnd >= 0)
        ::close(_readEnd);
}

QDBusUnixFileDescriptor FakeLoginManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                                  const QString& mode)
{
    calls.append(QStringLiteral("Inhibit(%1, %2, %3, %4)").arg(what, who, why, mode));
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    if (_readEnd >= 0)
        ::close(_readEnd);
    _readEnd = ends[0];
    // The answer carries a copy; ours goes, so only the caller's keeps the pipe open.
    const QDBusUnixFileDescriptor handedOut(ends[1]);
    ::close(ends[1]);
    return handedOut;
}

bool FakeLoginManager::inhibitionEnded() const
{
    pollfd watched{.fd = _readEnd, .events = POLLIN, .revents = 0};
    char byte;
    return _readEnd >= 0 && ::poll(&watched, 1, 0) == 1 && ::read(_readEnd, &byte, 1) == 0;
}
