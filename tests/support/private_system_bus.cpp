#include "support/private_system_bus.h"

#include "support/signal_wait.h"

#include <QDBusConnectionInterface>
#include <QFile>

namespace {

// What dbus-daemon's own system.conf would refuse (owning and calling any name) is
// allowed: every peer here is the test's.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr int kStartMs = 10'000;

} // namespace

PrivateSystemBus::PrivateSystemBus()
{
    const QString configPath = _folder.filePath(QStringLiteral("system-bus.conf"));
    QFile config(configPath);
    const QByteArray text = QString::fromLatin1(kConfig).arg(_folder.filePath(QStringLiteral("system_bus_socket"))).toUtf8();
    if (!_folder.isValid() || !config.open(QIODevice::WriteOnly) || config.write(text) != text.size())
        return;
    config.close();
    _daemon.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&_daemon, &QProcess::readyRead, [this] {
        _output += _daemon.readAll();
        const qsizetype end = _output.indexOf('\n');
        if (_address.isEmpty() && end > 0 && _output.startsWith("unix:"))
            _address = QString::fromUtf8(_output.left(end));
    });
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                                                   QStringLiteral("--print-address=1")});
    waitUntil([this] { return !_address.isEmpty() || _daemon.state() == QProcess::NotRunning; }, kStartMs);
}

PrivateSystemBus::~PrivateSystemBus()
{
    for (const QString& name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() == QProcess::NotRunning)
        return;
    _daemon.terminate();
    if (!_daemon.waitForFinished(5000)) {
        _daemon.kill();
        _daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateSystemBus::connect(const QString& name)
{
    // Qt keeps connections by name process-wide: the address keeps two buses' apart.
    const QString unique = name + QStringLiteral(" on ") + _address;
    if (!_connections.contains(unique))
        _connections.append(unique);
    return QDBusConnection::connectToBus(_address, unique);
}

bool PrivateSystemBus::hasOwner(const QString& service)
{
    const QDBusConnection own = connect(QStringLiteral("the test's own"));
    return own.interface() && own.interface()->isServiceRegistered(service).value();
}

QString PrivateSystemBus::diagnostics() const
{
    const QString state = _daemon.state() == QProcess::NotRunning
        ? QStringLiteral("not running (%1, exit code %2)").arg(_daemon.errorString()).arg(_daemon.exitCode())
        : QStringLiteral("running at %1").arg(_address);
    return QStringLiteral("dbus-daemon %1; output: %2").arg(state, QString::fromUtf8(_output));
}
