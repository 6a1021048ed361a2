// Linux: the keychain library reads the Secret Service through libsecret, which answers
// "no entry" for an entry of a locked collection once the unlock prompt is dismissed or
// cannot show, and, without a prompt, for any entry it cannot see in a locked collection.
// The Secret Service itself is asked then: whether it holds the entry, locked or not, and
// whether the collection entries go into is locked; a locked one is unlocked through the
// Secret Service's own prompt, as libsecret does for an entry it can see.
#include "platform/secure_store.h"

#include "utils/log.h"
#include "utils/miner_error.h"

#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <chrono>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollection = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPrompt = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kNoObject = QStringLiteral("/");

// The Secret Service's answer to a prompt it showed.
class PromptAnswer : public QObject {
    Q_OBJECT
signals:
    void completed(bool dismissed);
public slots:
    void take(bool dismissed, const QDBusVariant&) { emit completed(dismissed); }
};

class SecretService {
public:
    explicit SecretService(std::chrono::milliseconds timeout) : _timeout(timeout) {}

    // Whether anyone holds the Secret Service's name: where none does, the keychain library
    // read a vault of its own (KWallet), whose answer holds.
    QCoro::Task<bool> isPresent()
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        message << kSecrets;
        const QDBusMessage reply = co_await ask(message);
        co_return reply.arguments().value(0).toBool();
    }

    struct Found {
        QList<QDBusObjectPath> unlocked, locked;
    };
    QCoro::Task<Found> search(QMap<QString, QString> attributes)
    {
        static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
        Q_UNUSED(registered);
        QDBusMessage message = serviceCall(QStringLiteral("SearchItems"));
        message << QVariant::fromValue(attributes);
        const QDBusMessage reply = co_await ask(message);
        co_return Found{.unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)),
                        .locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1))};
    }

    // "/" when there is no default collection.
    QCoro::Task<QString> defaultCollection()
    {
        QDBusMessage message = serviceCall(QStringLiteral("ReadAlias"));
        message << QStringLiteral("default");
        const QDBusMessage reply = co_await ask(message);
        co_return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    QCoro::Task<QList<QDBusObjectPath>> collections()
    {
        const QVariant value = co_await property(kServicePath, kService, QStringLiteral("Collections"));
        co_return qdbus_cast<QList<QDBusObjectPath>>(value);
    }

    QCoro::Task<bool> isLocked(QString collection)
    {
        const QVariant value = co_await property(collection, kCollection, QStringLiteral("Locked"));
        co_return value.toBool();
    }

    // Whether the collection is unlocked once the user has answered the prompt, within the
    // bound; a prompt still open then stays for the user to finish.
    QCoro::Task<bool> unlock(QString collection)
    {
        QDBusMessage message = serviceCall(QStringLiteral("Unlock"));
        message << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
        const QDBusMessage reply = co_await ask(message);
        const QString prompt = reply.arguments().value(1).value<QDBusObjectPath>().path();
        if (prompt == kNoObject)
            co_return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).isEmpty();
        PromptAnswer answer;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.connect(kSecrets, prompt, kPrompt, QStringLiteral("Completed"), &answer,
                         SLOT(take(bool, QDBusVariant))))
            throw MinerError(QStringLiteral("the unlock prompt could not be followed"));
        auto answered = qCoro(&answer, &PromptAnswer::completed, _timeout); // listening before it shows
        QDBusMessage show = QDBusMessage::createMethodCall(kSecrets, prompt, kPrompt, QStringLiteral("Prompt"));
        show << QString();
        co_await ask(show);
        const std::optional<bool> dismissed = co_await std::move(answered);
        bus.disconnect(kSecrets, prompt, kPrompt, QStringLiteral("Completed"), &answer, SLOT(take(bool, QDBusVariant)));
        co_return dismissed.has_value() && !*dismissed;
    }

private:
    static QDBusMessage serviceCall(const QString& method)
    {
        return QDBusMessage::createMethodCall(kSecrets, kServicePath, kService, method);
    }

    QCoro::Task<QVariant> property(QString path, QString interface, QString name)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
        message << interface << name;
        const QDBusMessage reply = co_await ask(message);
        co_return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QCoro::Task<QDBusMessage> ask(QDBusMessage message)
    {
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, int(_timeout.count()));
        const QDBusMessage reply = co_await pending;
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw MinerError(QStringLiteral("%1 did not answer: %2").arg(message.member(), reply.errorMessage()));
        co_return reply;
    }

    std::chrono::milliseconds _timeout;
};

// Empty when the Secret Service clearly holds no entry under the key, else why it may.
QCoro::Task<QString> doubtAbout(QString service, QString key, std::chrono::milliseconds timeout)
{
    if (!QDBusConnection::sessionBus().isConnected())
        co_return QStringLiteral("there is no session bus");
    SecretService secrets(timeout);
    if (!co_await secrets.isPresent())
        co_return QString();
    QMap<QString, QString> attributes;
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
    attributes.insert(QStringLiteral("server"), service);
    attributes.insert(QStringLiteral("user"), key);
    const SecretService::Found found = co_await secrets.search(attributes);
    if (!found.locked.isEmpty())
        co_return QStringLiteral("the entry is in a locked collection"); // its prompt was dismissed
    if (!found.unlocked.isEmpty())
        co_return QStringLiteral("the keyring holds the entry but did not hand it over");
    // Entries go into the default collection; without one, any collection might hold it.
    const QString preferred = co_await secrets.defaultCollection();
    QList<QDBusObjectPath> candidates{QDBusObjectPath(preferred)};
    if (preferred == kNoObject)
        candidates = co_await secrets.collections();
    for (const QDBusObjectPath& collection : candidates) {
        if (co_await secrets.isLocked(collection.path()) && !co_await secrets.unlock(collection.path()))
            co_return QStringLiteral("the collection %1 is locked").arg(collection.path());
    }
    const SecretService::Found unlocked = co_await secrets.search(attributes);
    if (!unlocked.locked.isEmpty() || !unlocked.unlocked.isEmpty())
        co_return QStringLiteral("the entry showed once the collection was unlocked");
    co_return QString();
}

} // namespace

QCoro::Task<void> SecureStore::_confirmAbsent(QString key)
{
    QString doubt;
    try {
        doubt = co_await doubtAbout(_service, key, _timeout);
    } catch (const std::exception& e) {
        doubt = QString::fromUtf8(e.what());
    }
    if (doubt.isEmpty())
        co_return;
    logLine(QStringLiteral("Secure storage could not say whether it holds %1: %2").arg(key, doubt));
    throw MinerError(unreachableMessage());
}

#include "secure_store_linux.moc"
