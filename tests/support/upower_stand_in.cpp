#include "support/upower_stand_in.h"

#include "support/private_system_bus.h"
#include "support/signal_wait.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcessEnvironment>

namespace {

// Debian's, for which python3-dbusmock is installed (scripts/install-deps).
constexpr char kPython[] = "/usr/bin/python3";
constexpr int kStartMs = 20'000;
constexpr int kCallMs = 5000;

} // namespace

UPowerStandIn::UPowerStandIn(PrivateSystemBus& bus, bool onBattery) : _bus(bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&_process, &QProcess::readyRead, [this] { _output += _process.readAll(); });
    const QString parameters = QStringLiteral(R"({"OnBattery": %1})").arg(onBattery ? "true" : "false");
    _process.start(QString::fromLatin1(kPython), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                                                  QStringLiteral("--template"), QStringLiteral("upower"),
                                                  QStringLiteral("--parameters"), parameters});
    // The template is loaded before the name's first call is served, so an owner is ready.
    _owned = waitUntil([this] {
        return _process.state() == QProcess::NotRunning || _bus.hasOwner(QString::fromLatin1(kService));
    }, kStartMs) && _process.state() != QProcess::NotRunning;
}

UPowerStandIn::~UPowerStandIn()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

bool UPowerStandIn::setOnBattery(bool onBattery)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QStringLiteral("/org/freedesktop/UPower"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QString::fromLatin1(kService) << QStringLiteral("OnBattery") << QVariant::fromValue(QDBusVariant(onBattery));
    const QDBusMessage reply = _bus.connect(QStringLiteral("the test's own")).call(set, QDBus::Block, kCallMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool UPowerStandIn::stop()
{
    _process.terminate();
    return waitUntil([this] {
        return _process.state() == QProcess::NotRunning && !_bus.hasOwner(QString::fromLatin1(kService));
    }, kStartMs);
}

QString UPowerStandIn::diagnostics() const
{
    const QString state = _process.state() == QProcess::NotRunning
        ? QStringLiteral("not running (%1, exit code %2)").arg(_process.errorString()).arg(_process.exitCode())
        : QString::fromLatin1(_owned ? "running" : "running without its name");
    return QStringLiteral("UPower stand-in %1; output: %2").arg(state, QString::fromUtf8(_output));
}
