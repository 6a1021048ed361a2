#pragma once

#include "platform/power_source.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// UPower's OnBattery on a system bus: read once it is there (at start, and whenever the
// service appears or changes hands), then followed through its PropertiesChanged. A
// UPower that goes away leaves the answer unknown until one comes back.
class UPowerSource : public PowerSource {
    Q_OBJECT
public:
    explicit UPowerSource(const QDBusConnection& systemBus, QObject* parent = nullptr);

    std::optional<bool> onBattery() const override { return _onBattery; }

private slots:
    void _propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

private:
    void _read();
    void _readAnswered(QDBusPendingCallWatcher* watcher, quint64 generation);
    void _set(std::optional<bool> onBattery);

    QDBusConnection _bus;
    std::optional<bool> _onBattery;
    // A read that a newer one (or a change of owner) overtook is not to be believed.
    quint64 _generation = 0;
};
