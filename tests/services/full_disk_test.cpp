// What the user entrusted to us, on a disk that fills up: the change fails with the
// sentence, the file on disk stays byte for byte, and once space is freed nothing is lost.
#include "platform/preferences_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/file_bytes.h"
#include "support/memory_secure_store.h"
#include "support/small_disk.h"
#include "utils/key_crypto.h"
#include "utils/miner_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString fullDiskSentence(const QString& path)
{
    return QStringLiteral("The disk is full: %1 was not changed. Free some space and try again.")
        .arg(QDir::toNativeSeparators(path));
}

template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const MinerError& e) {
        return e.message();
    }
    return QStringLiteral("(it was reported as done)");
}

} // namespace

TEST(FullDisk, AnIdentityThatDoesNotFitIsNotAddedAndEveryKeyOpensOnceThereIsSpace)
{
    if (SmallDisk::folder().isEmpty())
        return SmallDisk::runThisTestOnOne(256);
    MemorySecureStore keyring; // no session bus reaches into this namespace
    const QString path = SmallDisk::folder() + "/identities.json";
    QByteArray stored;
    {
        IdentityService service(PlatformStorageService::_instance(), path);
        awaitTask(service.addIdentity("First"));
        awaitTask(service.addIdentity("Second"));
        stored = readFileBytes(path);
        ASSERT_FALSE(stored.isEmpty());

        const QString filler = SmallDisk::fill();
        EXPECT_EQ(failureOf(service.addIdentity("Third")), fullDiskSentence(path));
        EXPECT_EQ(readFileBytes(path), stored);
        ASSERT_TRUE(QFile::remove(filler));
    }

    IdentityService reopened(PlatformStorageService::_instance(), path);
    const QList<Identity> identities = awaitTask(reopened.getIdentities());
    ASSERT_EQ(identities.size(), 2);
    for (const Identity& identity : identities) {
        const std::optional<QByteArray> key = KeyCrypto::fromWif(awaitTask(reopened.privateKeyWif(identity.id)));
        ASSERT_TRUE(key.has_value()) << identity.name.toStdString();
        EXPECT_EQ(KeyCrypto::profileId(*KeyCrypto::compressedPublicKey(*key)), identity.address);
    }
    EXPECT_EQ(awaitTask(reopened.addIdentity("Third")).name, "Third") << "with space again, the change goes through";
}

TEST(FullDisk, ASettingThatDoesNotFitStaysInMemoryAndReachesTheDiskOnceThereIsSpace)
{
    if (SmallDisk::folder().isEmpty())
        return SmallDisk::runThisTestOnOne(128);
    const QString path = SmallDisk::folder() + "/QuorixMiner.json";
    PreferencesStore store(path);
    store.setString("node_host", "node.example");
    store.setInt("cpu_cores", 4);
    awaitTask(store.flushed());
    const QByteArray stored = readFileBytes(path);

    const QString filler = SmallDisk::fill();
    store.setString("node_host", QString(8192, u'h'));
    EXPECT_EQ(failureOf(store.flushed()), fullDiskSentence(path));
    EXPECT_EQ(readFileBytes(path), stored);
    EXPECT_EQ(store.getString("node_host"), QString(8192, u'h')) << "the change is kept in memory";

    ASSERT_TRUE(QFile::remove(filler));
    store.setBool("auto_start_jobs", true);
    awaitTask(store.flushed());
    const PreferencesStore reread(path);
    EXPECT_EQ(reread.getString("node_host"), QString(8192, u'h'));
    EXPECT_EQ(reread.getInt("cpu_cores"), 4);
    EXPECT_EQ(reread.getBool("auto_start_jobs"), true);
}
