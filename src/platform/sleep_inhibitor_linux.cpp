// Linux: the desktop's power manager on the session bus, else logind on the system bus.
#include "platform/sleep_inhibitor.h"

#include "utils/log.h"
#include "utils/miner_error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>

#include <qcoro/qcorodbuspendingcall.h>

#include <optional>

#include <unistd.h>

namespace {

// An inhibitor that does not answer must not keep the request waiting for D-Bus's
// own 25 s default.
constexpr int kCallTimeoutMs = 5000;

const QString kPowerManager = QStringLiteral("org.freedesktop.PowerManagement");
const QString kLogin = QStringLiteral("org.freedesktop.login1");

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message)
{
    const QDBusPendingCall pending = bus.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw MinerError(QStringLiteral("%1: %2").arg(message.service(), reply.errorMessage()));
    co_return reply;
}

// Empty once the mechanism holds the lock, else why it would not.
QCoro::Task<QString> holdThrough(QCoro::Task<void> asking, QString mechanism)
{
    QString failure;
    try {
        co_await std::move(asking);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty())
        logLine(QStringLiteral("Keeping the computer awake through %1").arg(mechanism));
    co_return failure;
}

QDBusMessage powerManagerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kPowerManager, QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                          QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), method);
}

} // namespace

struct SleepInhibitor::Platform {
    QDBusConnection sessionBus;
    QDBusConnection systemBus;
    std::optional<uint> cookie; // the power manager's
    int inhibitionFd = -1;      // logind's: the lock lasts while it is open

    bool holding() const { return cookie || inhibitionFd >= 0; }

    QCoro::Task<void> askPowerManager(QString why)
    {
        QDBusMessage message = powerManagerCall(QStringLiteral("Inhibit"));
        message << QString::fromLatin1(kApplicationName) << why;
        auto asked = call(sessionBus, message);
        const QDBusMessage reply = co_await std::move(asked);
        const QVariant answer = reply.arguments().value(0);
        if (answer.typeId() != QMetaType::UInt)
            throw MinerError(QStringLiteral("%1: the answer holds no cookie").arg(kPowerManager));
        cookie = answer.toUInt();
    }

    QCoro::Task<void> askLogin(QString why)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                                              QStringLiteral("org.freedesktop.login1.Manager"),
                                                              QStringLiteral("Inhibit"));
        message << QStringLiteral("sleep") << QString::fromLatin1(kApplicationName) << why << QStringLiteral("block");
        auto asked = call(systemBus, message);
        const QDBusMessage reply = co_await std::move(asked);
        QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        // Taken from every copy, so none but ours can close it or keep it open.
        inhibitionFd = fd.takeFileDescriptor();
        if (inhibitionFd < 0)
            throw MinerError(QStringLiteral("%1: the answer holds no file descriptor").arg(kLogin));
    }

    QCoro::Task<void> letPowerManagerGo()
    {
        // Forgotten first: a cookie the manager would not take back is no longer ours.
        QDBusMessage message = powerManagerCall(QStringLiteral("UnInhibit"));
        message << *cookie;
        cookie.reset();
        auto released = call(sessionBus, message);
        co_await std::move(released);
    }

    void letLoginGo()
    {
        ::close(inhibitionFd);
        inhibitionFd = -1;
    }
};

SleepInhibitor& SleepInhibitor::_platformInstance()
{
    static SleepInhibitor desktop(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    return desktop;
}

SleepInhibitor::SleepInhibitor(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : _platform(new Platform{.sessionBus = sessionBus, .systemBus = systemBus, .cookie = {},
                             .inhibitionFd = -1})
{
}

SleepInhibitor::~SleepInhibitor()
{
    if (_platform->inhibitionFd >= 0)
        _platform->letLoginGo();
}

QCoro::Task<void> SleepInhibitor::inhibit(QString why)
{
    if (_platform->holding())
        co_return;
    auto viaPowerManager = holdThrough(_platform->askPowerManager(why), kPowerManager);
    const QString powerManagerError = co_await std::move(viaPowerManager);
    if (powerManagerError.isEmpty())
        co_return;
    auto viaLogin = holdThrough(_platform->askLogin(why), kLogin);
    const QString loginError = co_await std::move(viaLogin);
    if (loginError.isEmpty())
        co_return;
    throw MinerError(QStringLiteral("%1; %2").arg(powerManagerError, loginError));
}

QCoro::Task<void> SleepInhibitor::release()
{
    if (_platform->cookie) {
        auto released = _platform->letPowerManagerGo();
        co_await std::move(released);
    } else if (_platform->inhibitionFd >= 0) {
        _platform->letLoginGo();
    } else {
        co_return;
    }
    logLine(QStringLiteral("The computer may sleep again"));
}
