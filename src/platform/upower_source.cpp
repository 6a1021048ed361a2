#include "platform/upower_source.h"

#include "utils/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

// A UPower that does not answer must not leave the question open for D-Bus's own 25 s.
constexpr int kCallTimeoutMs = 5000;

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kOnBattery = QStringLiteral("OnBattery");

} // namespace

std::unique_ptr<PowerSource> PowerSource::forThisComputer(QObject* parent)
{
    return std::make_unique<UPowerSource>(QDBusConnection::systemBus(), parent);
}

UPowerSource::UPowerSource(const QDBusConnection& systemBus, QObject* parent) : PowerSource(parent), _bus(systemBus)
{
    // Both subscriptions go out before the first read, so nothing between them is missed.
    auto* owner = new QDBusServiceWatcher(kService, _bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    ++_generation;
                    _set(std::nullopt);
                } else {
                    _read();
                }
            });
    // Named by the service, so only its owner's signals arrive.
    if (!_bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(_propertiesChanged(QString, QVariantMap, QStringList))))
        logLine(QStringLiteral("Cannot follow %1: %2").arg(kService, _bus.lastError().message()));
    _read();
}

void UPowerSource::_read()
{
    const quint64 generation = ++_generation;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kService << kOnBattery;
    auto* answer = new QDBusPendingCallWatcher(_bus.asyncCall(get, kCallTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* watcher) { _readAnswered(watcher, generation); });
}

void UPowerSource::_readAnswered(QDBusPendingCallWatcher* watcher, quint64 generation)
{
    watcher->deleteLater();
    if (generation != _generation)
        return;
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logLine(QStringLiteral("%1 does not tell the power source: %2").arg(kService, reply.errorMessage()));
        _set(std::nullopt);
        return;
    }
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) {
        logLine(QStringLiteral("%1 answered %2 of type %3").arg(kService, kOnBattery, QString::fromLatin1(value.typeName())));
        _set(std::nullopt);
        return;
    }
    _set(value.toBool());
}

// UPower tells OnBattery's new value; it never only invalidates it.
void UPowerSource::_propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    const auto value = changed.constFind(kOnBattery);
    if (interface != kService || value == changed.cend())
        return;
    _set(value->typeId() == QMetaType::Bool ? std::optional<bool>(value->toBool()) : std::nullopt);
}

void UPowerSource::_set(std::optional<bool> onBattery)
{
    if (onBattery == _onBattery)
        return;
    _onBattery = onBattery;
    logLine(describe(onBattery));
    emit changed();
}
