#include "support/fake_bus_service.h"

FakeBusService::FakeBusService(const QString& service, const QString& path, QObject* object)
    : _service(service), _path(path),
      _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake ") + service))
{
    _registered = _bus.isConnected() && _bus.registerObject(path, object, QDBusConnection::ExportAllSlots)
                  && _bus.registerService(service);
}

FakeBusService::~FakeBusService()
{
    _bus.unregisterService(_service);
    _bus.unregisterObject(_path);
    QDBusConnection::disconnectFromBus(_bus.name());
}
