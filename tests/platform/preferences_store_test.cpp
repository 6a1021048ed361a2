#include "platform/preferences_store.h"
#include "utils/miner_error.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PreferencesStore, TypedValuesSurviveAFreshStoreOnTheSameFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.contains("node_host"));
        EXPECT_EQ(store.getString("node_host"), std::nullopt);
        store.setString("node_host", "node.example:1 = [x]; y");
        store.setInt("node_port", 8443);
        store.setInt("big", 9'007'199'254'740'993LL);
        store.setBool("node_use_ssl", false);
        store.setString("mining_jobs", R"([{"id":"1","content":"ab\n"}])");
        store.setString("gone", "soon");
        store.remove("gone");
    }
    // Every write was flushed at once: a second store on the file sees them all.
    PreferencesStore reread(path);
    EXPECT_EQ(reread.getString("node_host"), "node.example:1 = [x]; y");
    EXPECT_EQ(reread.getInt("node_port"), 8443);
    EXPECT_EQ(reread.getInt("big"), 9'007'199'254'740'993LL);
    EXPECT_EQ(reread.getBool("node_use_ssl"), false);
    EXPECT_EQ(reread.getString("mining_jobs"), R"([{"id":"1","content":"ab\n"}])");
    EXPECT_FALSE(reread.contains("gone"));
}

TEST(PreferencesStore, ValueOfTheWrongTypeIsAnError)
{
    QTemporaryDir dir;
    PreferencesStore store(dir.filePath("prefs.ini"));
    store.setString("node_port", "https");
    store.setString("node_use_ssl", "yes");
    EXPECT_THROW(store.getInt("node_port"), MinerError);
    EXPECT_THROW(store.getBool("node_use_ssl"), MinerError);
    EXPECT_EQ(store.getString("node_port"), "https");
}

TEST(PreferencesStore, WriteThatCannotReachTheDiskFails)
{
    QTemporaryDir dir;
    // The file's folder is a plain file, so nothing can be written there, even as root.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferencesStore store(dir.filePath("not-a-folder/prefs.ini"));
    try {
        store.setString("node_host", "x");
        FAIL() << "the write was reported as done";
    } catch (const MinerError& e) {
        EXPECT_TRUE(e.message().contains("Could not write the preferences file")) << e.what();
    }
}

TEST(PreferencesStore, LeftoversOfAKilledWriterAreClearedAtStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        PreferencesStore store(path);
        store.setString("node_host", "kept");
    }
    const auto leave = [&](const QString& name, const QDateTime& modified) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name == "prefs.ini.lock" ? QByteArray() : QByteArray("[General]\nnode_host=torn"));
        file.flush(); // before the time is set, or the write would set it again
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    leave("prefs.ini.lock", now);               // empty: a writer killed as it took the lock
    leave("prefs.ini.Ab12Cd", now.addSecs(-600)); // a copy never renamed into place
    leave("prefs.ini.Xy98Zw", now);             // as if another run were writing it now
    leave("prefs.ini.backup", now.addSecs(-600)); // not a name the writer uses

    PreferencesStore store(path);
    EXPECT_FALSE(QFile::exists(dir.filePath("prefs.ini.lock")));
    EXPECT_FALSE(QFile::exists(dir.filePath("prefs.ini.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(dir.filePath("prefs.ini.Xy98Zw")));
    EXPECT_TRUE(QFile::exists(dir.filePath("prefs.ini.backup")));
    store.setString("node_port", "8443"); // takes the lock without waiting for it to go stale
    EXPECT_EQ(PreferencesStore(path).getString("node_host"), "kept");
}
