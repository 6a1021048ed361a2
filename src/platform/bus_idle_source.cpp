// An idle time asked of a desktop service on the session bus, one bounded call a question.
#include "platform/idle_monitor.h"
#include "platform/idle_source.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <qcoro/qcorodbuspendingcall.h>

#include <limits>

namespace {

// The one argument of a reply as milliseconds: GNOME answers a uint64 ("t"), KDE a uint32
// ("u"); anything else is not an answer.
std::optional<qint64> millisecondsIn(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.typeId() == QMetaType::UInt)
        return qint64(value.toUInt());
    if (value.typeId() == QMetaType::ULongLong && value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value.toULongLong());
    return std::nullopt;
}

class BusIdleSource final : public IdleSource {
public:
    BusIdleSource(QDBusConnection bus, QDBusMessage question, QString name)
        : _bus(std::move(bus)), _question(std::move(question)), _name(std::move(name))
    {
    }

    QCoro::Task<std::optional<qint64>> ask() override
    {
        const QDBusPendingCall pending = _bus.asyncCall(_question, IdleMonitor::kBusCallTimeoutMs);
        const QDBusMessage reply = co_await pending;
        co_return millisecondsIn(reply);
    }

    QString name() const override { return _name; }

private:
    QDBusConnection _bus;
    const QDBusMessage _question;
    const QString _name;
};

} // namespace

std::unique_ptr<IdleSource> mutterIdleSource(QDBusConnection bus)
{
    return std::make_unique<BusIdleSource>(
        std::move(bus),
        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                       QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                       QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime")),
        QCoreApplication::translate("IdleMonitor", "GNOME's idle monitor"));
}

// KDE's screen locker serves the interface on /ScreenSaver and on this path, which is the
// one the freedesktop interface names.
std::unique_ptr<IdleSource> screenSaverIdleSource(QDBusConnection bus)
{
    return std::make_unique<BusIdleSource>(
        std::move(bus),
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("GetSessionIdleTime")),
        QCoreApplication::translate("IdleMonitor", "the freedesktop screen saver service"));
}
