#include "support/keyring_control.h"

#include "support/signal_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
constexpr int kCallTimeoutMs = 10'000;

// The Secret Service's secret struct (oayays).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace {

QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs);
}

bool answered(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qWarning("Secret Service: %s", qPrintable(reply.errorMessage()));
    return false;
}

QByteArray password()
{
    QFile file(qEnvironmentVariable("QUORIX_KEYRING_PASSWORD_FILE"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Runs a tool to its end while the event loop goes on, so that the operation under test
// keeps running meanwhile.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUORIX_TEST_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(kCallTimeoutMs))
        return false;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The prompt's window, once it shows.
QString promptWindow()
{
    QByteArray found;
    if (!run(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "gcr-prompter"}, &found))
        return {};
    return QString::fromLatin1(found.split('\n').value(0));
}

bool signalDaemon(int signal)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(kSecrets);
    return pid.isValid() && ::kill(pid_t(pid.value()), signal) == 0;
}

} // namespace

QString KeyringControl::defaultCollection()
{
    const QDBusMessage reply = call(kServicePath, kServiceInterface, "ReadAlias", {QStringLiteral("default")});
    return answered(reply) ? reply.arguments().value(0).value<QDBusObjectPath>().path() : QString();
}

bool KeyringControl::lock()
{
    const QList<QDBusObjectPath> collections{QDBusObjectPath(defaultCollection())};
    return answered(call(kServicePath, kServiceInterface, "Lock", {QVariant::fromValue(collections)}))
        && isLocked() == true;
}

// gnome-keyring's own way to unlock with the password and without a prompt.
bool KeyringControl::unlock()
{
    qDBusRegisterMetaType<Secret>();
    const QDBusMessage session = call(kServicePath, kServiceInterface, "OpenSession",
                                      {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (!answered(session))
        return false;
    const Secret secret{.session = session.arguments().value(1).value<QDBusObjectPath>(), .parameters = {},
                        .value = password(), .contentType = QStringLiteral("text/plain")};
    const QDBusMessage reply = call(kServicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                    "UnlockWithMasterPassword",
                                    {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(secret)});
    return answered(reply) && isLocked() == false;
}

std::optional<bool> KeyringControl::isLocked()
{
    const QDBusMessage reply = call(defaultCollection(), QStringLiteral("org.freedesktop.DBus.Properties"), "Get",
                                    {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    if (!answered(reply))
        return std::nullopt;
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// The daemon starts its prompter as the bus activates it, in the bus's environment.
bool KeyringControl::promptOnDisplay()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUORIX_TEST_DISPLAY"));
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    message << QVariant::fromValue(environment);
    return !environment.value("DISPLAY").isEmpty()
        && answered(QDBusConnection::sessionBus().call(message, QDBus::Block, kCallTimeoutMs));
}

bool KeyringControl::promptShown()
{
    return run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "gcr-prompter"});
}

bool KeyringControl::dismissPrompt()
{
    const QString window = promptWindow();
    return !window.isEmpty() && run("xdotool", {"windowactivate", "--sync", window, "key", "Escape"})
        && waitUntil([] { return !promptShown(); });
}

bool KeyringControl::answerPrompt()
{
    const QString window = promptWindow();
    return !window.isEmpty()
        && run("xdotool", {"windowactivate", "--sync", window, "type", "--delay", "5", QString::fromLatin1(password())})
        && run("xdotool", {"key", "Return"}) && waitUntil([] { return !promptShown(); });
}

bool KeyringControl::stop()
{
    return signalDaemon(SIGSTOP);
}

bool KeyringControl::resume()
{
    return signalDaemon(SIGCONT);
}

std::optional<QByteArray> KeyringControl::secret(const QString& service, const QString& key)
{
    QByteArray out;
    if (!run("secret-tool", {"lookup", "server", service, "user", key}, &out))
        return std::nullopt;
    return out;
}
