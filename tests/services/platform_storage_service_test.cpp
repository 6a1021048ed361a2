// The settings file of earlier versions stays as a backup once the preferences have
// taken it over; the secrets it held must not stay there in plain text once the
// secure store holds them.
#include "services/platform_storage_service.h"

#include "models/node_settings.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What follows "key=" on the key's line, as QSettings wrote it.
QByteArray writtenValue(const QByteArray& ini, const QString& key)
{
    for (const QByteArray& line : ini.split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return line.mid(key.size() + 1);
    return {};
}

// The store of the test that takes the old file over, in place of the program's own.
class KeptBackup : public ::testing::Test {
protected:
    KeptBackup() : previous(&PreferencesStore::instance()) {}
    ~KeptBackup() override { PreferencesStore::setInstance(previous); }

    void forgetSecureValues()
    {
        for (const char* key : {"node_password", "encrypted_identities", "identity_password_hash"})
            awaitTask(SecureStore::instance().remove(key));
    }
    void SetUp() override { forgetSecureValues(); }
    void TearDown() override { forgetSecureValues(); }

    QTemporaryDir dir;
    PreferencesStore* previous;
};

} // namespace

TEST_F(KeptBackup, SecretsLeaveTheOldSettingsFileOnceTheSecureStoreHoldsThem)
{
    const QString ini = dir.filePath("QuorixMiner.ini");
    const QString scrambleKey = "k3y-0f-18-letters!";
    const QString identities = R"([{"id":"1","name":"Main","privateKey":"KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn"}])";
    const QString gateHash = QCryptographicHash::hash("gate password", QCryptographicHash::Sha256).toHex();
    const QMap<QString, QVariant> ordinary{
        {"node_host", "node.example:1 = [x]; y"}, {"node_port", qint64(8443)}, {"node_username", "alice"},
        {"storage_scramble_key", scrambleKey}, {"mining_jobs", R"([{"id":"1","content":"ab\n"}])"},
        {"window_geometry", QByteArray(40, '\xff').toBase64()}};
    {
        QSettings old(ini, QSettings::IniFormat); // as the earlier versions wrote it
        for (auto it = ordinary.cbegin(); it != ordinary.cend(); ++it)
            old.setValue(it.key(), it.value());
        old.setValue("node_password", "hunter2 horse battery");
        old.setValue("encrypted_identities", "encrypted_" + PlatformStorageService::scramble(identities, scrambleKey));
        old.setValue("identity_password_hash", gateHash);
    }
    const QByteArray before = bytesOf(ini);
    PreferencesStore store(dir.filePath("QuorixMiner.json"), ini);
    PreferencesStore::setInstance(&store);
    LogCapture log;

    // Each secret as the application moves it into the secure store, in turn.
    PlatformStorageService& storage = PlatformStorageService::_instance();
    struct Secret {
        QString key;
        QStringList values; // as the file held them, and as plain text
        std::function<void()> move;
    };
    const QList<Secret> secrets{
        {"node_password", {"hunter2 horse battery"},
         [] {
             const NodeSettings settings = awaitTask(NodeSettings::load());
             awaitTask(settings.save());
         }},
        {"encrypted_identities", {identities},
         [&] {
             const std::optional<QString> list = awaitTask(storage.read("encrypted_identities"));
             ASSERT_EQ(list, identities) << "read from the file taken over";
             awaitTask(storage.write("encrypted_identities", *list));
         }},
        {"identity_password_hash", {gateHash}, [&] { awaitTask(storage.write("identity_password_hash", "pbkdf2")); }},
    };
    QList<Secret> waiting = secrets;
    for (Secret& secret : waiting)
        secret.values << QString::fromUtf8(writtenValue(before, secret.key));
    while (!waiting.isEmpty()) {
        const Secret moved = waiting.takeFirst();
        SCOPED_TRACE(moved.key.toStdString());
        moved.move();
        ASSERT_TRUE(awaitTask(SecureStore::instance().read(moved.key)).has_value());
        const QByteArray after = bytesOf(ini);
        EXPECT_FALSE(after.contains(moved.key.toUtf8())) << after.toStdString();
        for (const QString& value : moved.values)
            EXPECT_FALSE(after.contains(value.toUtf8())) << value.toStdString();
        // Not yet in the secure store: kept as they were.
        for (const Secret& kept : waiting)
            EXPECT_EQ(writtenValue(after, kept.key), kept.values.last().toUtf8());
        const QSettings reread(ini, QSettings::IniFormat);
        for (auto it = ordinary.cbegin(); it != ordinary.cend(); ++it)
            EXPECT_EQ(reread.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    }
    for (const Secret& secret : secrets)
        for (const QString& value : secret.values)
            EXPECT_FALSE(log.lines().join('\n').contains(value)) << "a secret reached the log";
    EXPECT_TRUE(log.contains("Removed node_password from the kept settings file " + ini));
}
