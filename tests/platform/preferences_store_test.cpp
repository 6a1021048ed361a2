#include "platform/preferences_store.h"
#include "support/await_task.h"
#include "support/signal_wait.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "utils/miner_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

TEST(PreferencesStore, TypedValuesSurviveAFreshStoreOnTheSameFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.contains("node_host"));
        EXPECT_EQ(store.getString("node_host"), std::nullopt);
        store.setString("node_host", "node.example:1 = [x]; y");
        store.setInt("node_port", 8443);
        // This is 2^53 + 1, the first whole number a double cannot hold; passing through one would
        // bring it back as 9'007'199'254'740'992.
        store.setInt("big", 9'007'199'254'740'993LL);
        store.setBool("node_use_ssl", false);
        // A raw string, so the \n is a backslash and an n: the JSON text is stored as a string and
        // must come back with its own escapes unchanged.
        store.setString("mining_jobs", R"([{"id":"1","content":"ab\n"}])");
        store.setString("gone", "soon");
        store.remove("gone");
    }
    // A store writes what it still holds before it goes: a second one sees it all.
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
    PreferencesStore store(dir.filePath("prefs.json"));
    store.setString("node_port", "https");
    store.setString("node_use_ssl", "yes");
    // A value of the wrong type throws instead of reading as absent, so a caller cannot mistake it
    // for a key that was never set. The stored text remains readable as a string.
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
    PreferencesStore store(dir.filePath("not-a-folder/prefs.json"));
    store.setString("node_host", "x");
    try {
        awaitTask(store.flushed());
        FAIL() << "the write was reported as done";
    } catch (const MinerError& e) {
        EXPECT_TRUE(e.message().contains(dir.filePath("not-a-folder/prefs.json") + " was not changed")) << e.what();
    }
    EXPECT_EQ(store.getString("node_host"), "x") << "kept in memory for the next write";
}

// A write that fails (here the document's place taken by a folder; a full disk alike)
// is told once per streak, its change kept in memory, and written by the next write
// that works: another change, a try again, or the store's last write when it goes.
TEST(PreferencesStore, AFailedWriteIsToldOnceKeptAndWrittenWhenItCanBe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    const auto block = [&] { return QFile::remove(path) && QDir().mkdir(path); };
    std::optional<PreferencesStore> store(std::in_place, path);
    QStringList told;
    store->setWriteFailureListener(
        [&](const std::optional<QString>& message) { told << message.value_or(QStringLiteral("(writes work again)")); });
    store->setString("node_host", "a");
    awaitTask(store->flushed());
    ASSERT_TRUE(block());

    store->setString("cpu_cores", "3");
    try {
        awaitTask(store->flushed());
        ADD_FAILURE() << "the write was reported as done";
    } catch (const PreferencesStore::NotWritten& e) {
        EXPECT_TRUE(e.message().startsWith(path + " was not changed")) << e.what();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Settings could not be saved: " + path + " was not changed")) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(" They are kept while the app runs and saved with the next change."));
    EXPECT_EQ(store->getString("cpu_cores"), "3") << "kept in memory";
    store->setString("node_port", "1");
    EXPECT_THROW(awaitTask(store->flushed()), PreferencesStore::NotWritten);
    EXPECT_EQ(told.size(), 1) << "once per streak";

    ASSERT_TRUE(QDir().rmdir(path));
    store->writeAgain();
    ASSERT_TRUE(waitUntil([&] { return !store->isWriting(); }));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1], "(writes work again)");
    EXPECT_EQ(PreferencesStore(path).getString("cpu_cores"), "3");

    ASSERT_TRUE(block());
    store->setString("cpu_cores", "4");
    EXPECT_THROW(awaitTask(store->flushed()), PreferencesStore::NotWritten);
    ASSERT_TRUE(QDir().rmdir(path));
    store.reset(); // no change since the failure: its last write holds it
    EXPECT_EQ(PreferencesStore(path).getString("cpu_cores"), "4");
}

TEST(PreferencesStore, LeftoversOfAKilledWriterAreClearedAtStart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    {
        PreferencesStore store(path);
        store.setString("node_host", "kept");
    }
    const auto leave = [&](const QString& name, const QDateTime& modified) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name == "prefs.json.lock" ? QByteArray() : QByteArray("[General]\nnode_host=torn"));
        file.flush(); // before the time is set, or the write would set it again
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    leave("prefs.json.lock", now);               // empty: a writer killed as it took the lock
    leave("prefs.json.Ab12Cd", now.addSecs(-600)); // a copy never renamed into place
    leave("prefs.json.Xy98Zw", now);             // as if another run were writing it now
    leave("prefs.json.tmp-3kq9z0a1", now.addSecs(-600)); // the durable write's, never renamed
    leave("prefs.json.backup", now.addSecs(-600)); // not a name the writer uses

    PreferencesStore store(path);
    EXPECT_FALSE(QFile::exists(dir.filePath("prefs.json.lock")));
    EXPECT_FALSE(QFile::exists(dir.filePath("prefs.json.Ab12Cd")));
    EXPECT_FALSE(QFile::exists(dir.filePath("prefs.json.tmp-3kq9z0a1")));
    EXPECT_TRUE(QFile::exists(dir.filePath("prefs.json.Xy98Zw")));
    EXPECT_TRUE(QFile::exists(dir.filePath("prefs.json.backup")));
    store.setString("node_port", "8443");
    awaitTask(store.flushed());
    EXPECT_EQ(PreferencesStore(path).getString("node_host"), "kept");
}

TEST(PreferencesStore, TheSettingsFileOfEarlierVersionsIsTakenOverOnceAndKept)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuorixMiner.ini");
    const QString jobs = R"([{"id":"1","content":"ab\n","startTime":"2026-12-15T10:00:00.000"}])";
    {
        QSettings old(ini, QSettings::IniFormat); // as the earlier versions wrote it
        old.setValue("node_host", "node.example:1 = [x]; y, z");
        old.setValue("node_port", qint64(8443));
        old.setValue("node_use_ssl", false);
        old.setValue("auto_start_jobs", true);
        old.setValue("cpu_cores", qint64(2));
        old.setValue("node_username", QString::fromUtf8("jürgen"));
        old.setValue("mining_jobs", jobs);
        old.setValue("interrupted_jobs", R"(["1"])");
        old.setValue("blockchain_stats", R"({"supply": 13860000000000000})");
        old.setValue("window_geometry", QByteArray(200, '\xff').toBase64());
        old.setValue("empty", QString());
    }
    QFile original(ini);
    // The raw bytes are taken before any store sees the file, to compare with once the values have
    // moved.
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QSettings reference(ini, QSettings::IniFormat);

    const QString path = dir.filePath("QuorixMiner.json");
    LogCapture log;
    {
        PreferencesStore store(path, ini);
        // QSettings itself is the reference: every key it lists must give the same text in the new
        // store, whatever escaping the INI file used.
        for (const QString& key : reference.allKeys())
            EXPECT_EQ(store.getString(key), reference.value(key).toString()) << key.toStdString();
        // An INI file holds plain text, so these values arrive as strings and the typed getters
        // must still make a number or a bool of them.
        EXPECT_EQ(store.getInt("node_port"), 8443);
        EXPECT_EQ(store.getBool("node_use_ssl"), false);
        EXPECT_EQ(store.getBool("auto_start_jobs"), true);
        EXPECT_EQ(store.getString("mining_jobs"), jobs);
    }
    EXPECT_TRUE(log.contains("Preferences moved from " + ini + " to " + path + "; the old file is kept as a backup"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before) << "the old file is left as it was";
    original.close();

    // Once only: later starts read the new document, whatever the old file says.
    QSettings(ini, QSettings::IniFormat).setValue("node_host", "stale");
    {
        // The temporary QSettings above writes its value when it is destroyed at the end of its
        // statement, so by now the old file really says "stale" and disagrees with the JSON
        // document.
        PreferencesStore again(path, ini);
        EXPECT_EQ(again.getString("node_host"), "node.example:1 = [x]; y, z");
        again.setString("node_host", "changed");
    }
    // A third start finds the change made by the second, so the old file does not win over later
    // edits either.
    EXPECT_EQ(PreferencesStore(path, ini).getString("node_host"), "changed");
}

// A document that cannot be read stays untouched until the user chooses; meanwhile what
// can be read of it is used, and setting it aside keeps it whole and goes on from that.
TEST(PreferencesStore, ADocumentThatCannotBeReadStaysUntouchedUntilSetAsideAndWhatReadsIsUsed)
{
    // Brackets nested 100 deep, well-formed but past the limit of 63 levels that the expected
    // reason names.
    const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    // How much survives depends on where the damage lies. A document that breaks off keeps the
    // keys before the break, one value that cannot be read costs only its own key, so cpu_cores
    // after "deep" goes on, and text that is no object at all yields nothing.
    const struct {
        const char* name;
        QByteArray text;
        QStringList readable; // keys that go on
        const char* why;      // the start of the reason given
    } cases[] = {
        {"truncated", R"({"node_host": "kept", "cpu_cores": 2, "mining_jobs": [{"id": )", {"node_host", "cpu_cores"},
         "it breaks off inside the value of \"mining_jobs\""},
        {"not JSON", "node_host=kept\n", {}, "it is not a JSON object"},
        {"a top-level array", R"([{"node_host": "kept"}])", {}, "it is not a JSON object"},
        {"a value nested 100 levels", R"({"node_host": "kept", "deep": )" + deep + R"(, "cpu_cores": 2})",
         {"node_host", "cpu_cores"}, "the value of \"deep\" cannot be read: JSON nested deeper than 63 levels"},
        {"text after the end", R"({"node_host": "kept"} {"x": 1})", {"node_host"}, "text follows the document's end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        ASSERT_TRUE(writeFileBytes(path, c.text));
        PreferencesStore store(path);
        const std::optional<QString> problem = store.readProblem();
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->startsWith(QStringLiteral("The preferences file %1 could not be read: %2").arg(path, c.why)))
            << problem->toStdString();
        for (const QString& key : c.readable)
            EXPECT_TRUE(store.contains(key)) << key.toStdString();
        if (c.readable.contains("node_host")) {
            EXPECT_EQ(store.getString("node_host"), "kept");
        }

        // The change is accepted in memory but must not reach the disk, as writing would replace
        // the only copy of the unreadable text. The flush therefore has to fail rather than claim
        // success.
        store.setString("node_port", "9999");
        EXPECT_THROW(awaitTask(store.flushed()), MinerError) << "a change reported as stored";
        EXPECT_EQ(readFileBytes(path), c.text) << "the unreadable document was written over";

        const PreferencesStore::SetAside done = awaitTask(store.setAsideUnreadable());
        EXPECT_EQ(store.readProblem(), std::nullopt);
        EXPECT_EQ(readFileBytes(done.keptAs), c.text) << "kept whole as " << done.keptAs.toStdString();
        // Opened without any further change or flush, so setting aside must itself have written
        // the new document, with the keys that could be read and the port set while writing was
        // blocked.
        PreferencesStore reopened(path);
        EXPECT_EQ(reopened.readProblem(), std::nullopt);
        EXPECT_EQ(reopened.getString("node_port"), "9999") << "the change made meanwhile";
        for (const QString& key : c.readable)
            EXPECT_TRUE(reopened.contains(key)) << key.toStdString();
    }
}

// A document that is there but cannot be opened (a folder, another user's file after a
// run under sudo) is no empty one: it is told as one that does not parse, neither it nor
// the settings file of earlier versions is taken for the settings, and nothing is written
// over it until it is set aside.
TEST(PreferencesStore, ADocumentThatCannotBeOpenedIsToldAndLeftUntilSetAside)
{
    const struct {
        const char* name;
        bool folder;   // else a file this user may not read
        const char* why;
    } cases[] = {
        {"a folder", true, "it is a folder"},
        {"a file of another user", false, "this user may not read it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.folder && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] \"%s\": root reads every file\n", c.name);
            continue;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("QuorixMiner.json");
        const QString ini = dir.filePath("QuorixMiner.ini");
        QSettings(ini, QSettings::IniFormat).setValue("node_host", "from the old file");
        const QByteArray held = R"({"node_host": "held"})";
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            ASSERT_TRUE(writeFileBytes(path, held));
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
        std::optional<PreferencesStore> store(std::in_place, path, ini);
        const std::optional<QString> problem = store->readProblem();
        ASSERT_TRUE(problem) << "read as no preferences at all";
        EXPECT_TRUE(problem->startsWith(QStringLiteral("The preferences file %1 could not be read: %2").arg(path, c.why)))
            << problem->toStdString();
        EXPECT_FALSE(store->contains("node_host")) << "the old file taken over in its place";
        store->setString("cpu_cores", "4");
        EXPECT_THROW(awaitTask(store->flushed()), MinerError) << "a change reported as stored";
        EXPECT_EQ(QFileInfo(path).isDir(), c.folder) << "written over";

        const PreferencesStore::SetAside done = awaitTask(store->setAsideUnreadable());
        EXPECT_EQ(store->readProblem(), std::nullopt);
        EXPECT_EQ(QFileInfo(done.keptAs).isDir(), c.folder) << "kept whole as " << done.keptAs.toStdString();
        if (!c.folder) {
            QFile::setPermissions(done.keptAs, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(readFileBytes(done.keptAs), held);
        }
        store.reset();
        EXPECT_EQ(PreferencesStore(path, ini).getString("cpu_cores"), "4") << "the change made meanwhile";
    }
}

// Reading is linear in the document's size: a value per key is parsed on its own, and
// keys keep their values' text and order as written.
TEST(PreferencesStore, EveryKindOfValueReadsBackAsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.json");
    // The string for "s" holds an escaped quote, a brace and a bracket, and the list holds a
    // bracket inside a string; a scan for the end of a value that counted those would cut it in
    // the wrong place. Loose spacing and a repeated key are mixed in as well.
    ASSERT_TRUE(writeFileBytes(path, R"( { "s" : "a, \"b\" } ]", "n":-1.50e3,"t":true , "z":null,
                  "list":[{"b":1,"a":[2,"]"]}], "o":{"y":{},"x":[]}, "s":"later wins" } )"));
    PreferencesStore store(path);
    ASSERT_EQ(store.readProblem(), std::nullopt);
    EXPECT_EQ(store.getString("s"), "later wins");
    // A number comes back as its value written afresh, not as the characters in the file: -1.50e3
    // reads as -1500.0.
    EXPECT_EQ(store.getString("n"), "-1500.0");
    EXPECT_EQ(store.getBool("t"), true);
    EXPECT_EQ(store.getString("list"), R"([{"b":1,"a":[2,"]"]}])") << "the record's own key order";
    EXPECT_EQ(store.getString("o"), R"({"y":{},"x":[]})");
    // A JSON null counts as a value and reads as the text "null", not as a missing key.
    EXPECT_EQ(store.getString("z"), "null");
}

// Forgetting a key in the kept settings file takes out the lines that set it at the
// top level, where QSettings kept the application's keys, and nothing else.
TEST(PreferencesStore, AKeptSettingsFileLosesOnlyTheLinesOfTheForgottenKey)
{
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray after;
        QString logged; // beginning of the one line logged, if any
    };
    // Holds the key's name in a comment and in another section, with mixed line endings. All of it
    // must come through byte for byte.
    const QByteArray others = "; node_password=a comment\n[Other]\nnode_password=not ours\r\n";
    // In the second row the value runs over two lines, joined by a backslash before the line
    // break, so both must go or "w0rd" would stay behind. Its section name is written in lower
    // case with spaces and still counts as the top level, so the key below it goes too. The last
    // row changes nothing and logs nothing.
    const Case cases[] = {
        {"in [General]", "[General]\nnode_host=h\nnode_password=p4ss\n" + others,
         "[General]\nnode_host=h\n" + others, "Removed node_password from the kept settings file "},
        {"before any section, continued", "node_password = p4ss\\\r\nw0rd\nnode_host=h\n[ general ]\nnode_password=p4ss2",
         "node_host=h\n[ general ]\n", "Removed node_password from the kept settings file "},
        {"not held", "[General]\nnode_host=h\n" + others, "[General]\nnode_host=h\n" + others, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ini = dir.filePath("QuorixMiner.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();
        PreferencesStore store(dir.filePath("QuorixMiner.json"), ini);
        EXPECT_EQ(store.legacyIniPath(), ini);
        // Capturing starts after the store is built, so the line logged when the INI file is taken
        // over does not count among those checked below.
        LogCapture log;
        awaitTask(store.forgetInBackup("node_password"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
        file.close();
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), c.logged.isEmpty() ? 0 : 1) << lines.join('\n').toStdString();
        if (!c.logged.isEmpty()) {
            // The whole line is compared, so it can hold the key's name and the file's path but
            // nothing of the removed value.
            EXPECT_EQ(lines.first(), c.logged + ini);
        }
    }
}

TEST(PreferencesStore, AKeptSettingsFileThatCannotBeRewrittenIsLoggedAndLeft)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuorixMiner.ini");
    ASSERT_TRUE(QDir().mkpath(ini)); // not a file: nothing can be read from it, even as root
    PreferencesStore store(dir.filePath("QuorixMiner.json"), ini);
    LogCapture log;
    // A failure here is only logged: an exception from the task would end the test. The line must
    // name the key and the file and say that the key is still there; the reason in brackets is
    // left open.
    awaitTask(store.forgetInBackup("node_password"));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith("Could not remove node_password from the kept settings file " + ini + " ("))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith("); it stays there"));
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

// Each rewrite reads the file afresh: one under way when the next begins must not
// have its key put back by it.
TEST(PreferencesStore, KeysForgottenInTheKeptSettingsFileAtOnceAllGo)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuorixMiner.ini");
    const QStringList secrets{"node_password", "encrypted_identities", "identity_password_hash"};
    {
        QSettings old(ini, QSettings::IniFormat);
        old.setValue("node_host", "h");
        old.setValue("mining_jobs", QString(200'000, u'j')); // a long history, a long rewrite
        for (const QString& key : secrets)
            old.setValue(key, "secret of " + key);
    }
    PreferencesStore store(dir.filePath("QuorixMiner.json"), ini);
    // Collecting the tasks before awaiting any lets the three rewrites overlap; awaiting each
    // inside the first loop would run them one after another and miss the case.
    std::vector<QCoro::Task<void>> forgetting;
    for (const QString& key : secrets)
        forgetting.push_back(store.forgetInBackup(key)); // each starts at once
    // awaitTask() is handed the task itself, so each is moved out of the list and must not be used
    // again.
    for (QCoro::Task<void>& task : forgetting)
        awaitTask(std::move(task));
    const QSettings after(ini, QSettings::IniFormat);
    // Naming exactly what stays catches both a forgotten key that came back and another key lost
    // in a rewrite.
    EXPECT_EQ(after.allKeys().join(", "), "mining_jobs, node_host");
}
