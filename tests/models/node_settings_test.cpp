/*
 * Runs the node settings through load and save against two stores: preferences for the ordinary
 * values and the keyring for the password. Both are reached through instance() and keep their
 * content from one test to the next, so a test that uses them clears them first. load and save
 * hand back tasks, and awaitTask waits for each before the next step looks at the stores. The
 * connection string test works on plain values alone.
 */
#include "support/await_task.h"
#include "models/node_settings.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "support/failing_secure_store.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

// Each test starts from an empty store: the test program's stores are private to it.
void forgetEverything()
{
    PreferencesStore& prefs = PreferencesStore::instance();
    for (const char* key : {"node_host", "node_port", "node_username", "node_password",
                            "node_use_ssl", "cpu_cores", "auto_start_jobs", "keep_awake_while_mining"})
        prefs.remove(key);
    // The password can lie in either store, so it is removed from both; one left behind by an
    // earlier test would turn up in the next load.
    awaitTask(SecureStore::instance().remove("node_password"));
}

} // namespace

TEST(NodeSettings, FreshInstallationLoadsTheDefaults)
{
    forgetEverything();
    const NodeSettings s = awaitTask(NodeSettings::load());
    EXPECT_EQ(s.host, "node.quorix.net");
    EXPECT_EQ(s.port, 443);
    EXPECT_TRUE(s.useSsl);
    EXPECT_EQ(s.cpuCores, 1);
    EXPECT_EQ(s.username, "");
    EXPECT_EQ(s.password, "");
    EXPECT_FALSE(s.autoStartJobs);
    EXPECT_FALSE(s.keepAwakeWhileMining);
}

TEST(NodeSettings, SaveThenLoadKeepsEveryFieldAndThePasswordOnlyInTheKeyring)
{
    forgetEverything();
    // The values differ from the defaults, so one that was not saved shows up on load. Only
    // cpuCores keeps its default: 1 is the one count that fits every machine, while a larger one
    // might be cut down on load.
    const NodeSettings saved{.host = "127.0.0.1", .port = 8332, .username = "alice",
                             .password = "s3cret", .useSsl = false, .cpuCores = 1,
                             .autoStartJobs = true, .keepAwakeWhileMining = true};
    awaitTask(saved.save());
    EXPECT_EQ(awaitTask(NodeSettings::load()), saved);
    EXPECT_EQ(PreferencesStore::instance().getBool("keep_awake_while_mining"), true);
    // Equality after loading does not tell where the password came from, so both stores are
    // checked directly.
    EXPECT_FALSE(PreferencesStore::instance().contains("node_password"));
    EXPECT_EQ(awaitTask(SecureStore::instance().read("node_password")), "s3cret");
}

TEST(NodeSettings, LegacyPasswordIsReadAndMovesToTheKeyringOnSave)
{
    forgetEverything();
    // Puts the password in the preferences while the keyring has none, the state in which load
    // falls back to the preferences.
    PreferencesStore::instance().setString("node_password", "old-secret");
    NodeSettings s = awaitTask(NodeSettings::load());
    EXPECT_EQ(s.password, "old-secret");

    // Saving must do both halves of the move, writing to the keyring and removing the plain copy.
    // The last load then has only the keyring to read from.
    awaitTask(s.save());
    EXPECT_FALSE(PreferencesStore::instance().contains("node_password"));
    EXPECT_EQ(awaitTask(SecureStore::instance().read("node_password")), "old-secret");
    EXPECT_EQ(awaitTask(NodeSettings::load()).password, "old-secret");
}

TEST(NodeSettings, CoreCountIsKeptWithinOneAndTheProcessorCount)
{
    // The upper bound depends on the machine running the test, so the expected values are worked
    // out from it.
    const int max = NodeSettings::getMaxCpuCores();
    ASSERT_GE(max, 1);
    const struct {
        qint64 stored;
        int loaded;
    } cases[] = {{64 * 1024, max}, {max, max}, {1, 1}, {0, 1}, {-3, 1}};
    // With 8 processors, a stored 65536 loads as 8, while 0 and -3 load as 1.
    for (const auto& c : cases) {
        forgetEverything();
        PreferencesStore::instance().setInt("cpu_cores", c.stored);
        EXPECT_EQ(awaitTask(NodeSettings::load()).cpuCores, c.loaded) << c.stored;
        // The limit applies to the loaded value only. The stored number stays, so loading on a
        // smaller machine does not lose the user's choice.
        EXPECT_EQ(PreferencesStore::instance().getInt("cpu_cores"), c.stored) << "load rewrote it";
    }
}

TEST(NodeSettings, AnUnreadableValueFallsBackAloneAndIsLoggedWithItsKey)
{
    // Each setting garbled below is saved with a value other than its default, so falling back to
    // the default differs from keeping the saved one.
    const NodeSettings saved{.host = "10.0.0.7", .port = 8332, .username = "alice", .password = "",
                             .useSsl = false, .cpuCores = 1, .autoStartJobs = true,
                             .keepAwakeWhileMining = true};
    const struct {
        const char* key;
        const char* stored; // as a value cut short or garbled in the file
    } cases[] = {{"node_port", "not a number"}, {"node_port", ""}, {"node_use_ssl", "maybe"}, {"auto_start_jobs", "2"},
                 {"keep_awake_while_mining", "yes"}};
    for (const auto& c : cases) {
        forgetEverything();
        awaitTask(saved.save());
        // Overwrites one good value after the save, as text, leaving the other keys intact.
        PreferencesStore::instance().setString(c.key, c.stored);
        // Created after the save, so that only lines logged by load are counted.
        LogCapture log;
        const NodeSettings loaded = awaitTask(NodeSettings::load());
        NodeSettings expected = saved;
        // Just the garbled key goes back to its default. An empty port text counts as unreadable,
        // not as port 0, and "2" is not taken for true.
        if (QLatin1String(c.key) == u"node_port")
            expected.port = NodeSettings{}.port;
        if (QLatin1String(c.key) == u"node_use_ssl")
            expected.useSsl = NodeSettings{}.useSsl;
        if (QLatin1String(c.key) == u"auto_start_jobs")
            expected.autoStartJobs = NodeSettings{}.autoStartJobs;
        if (QLatin1String(c.key) == u"keep_awake_while_mining")
            expected.keepAwakeWhileMining = NodeSettings{}.keepAwakeWhileMining;
        EXPECT_EQ(loaded, expected) << c.key << "=" << c.stored;
        // One bad value gives exactly one line. The assertion also keeps first() below from
        // running on an empty list.
        ASSERT_EQ(log.lines().size(), 1) << c.key;
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Error loading setting %1: Exception: ").arg(c.key)))
            << log.lines().first().toStdString();
    }
}

TEST(NodeSettings, ConnectionStringCarriesCredentialsOnlyWithAUserName)
{
    // Rows that leave useSsl out get its default, true, and so https. A password without a user
    // name is dropped, while a user name with an empty password keeps the colon, as in "u:@".
    const struct {
        NodeSettings settings;
        const char* expected;
    } cases[] = {
        {{.host = "node.example", .port = 443, .username = "bob", .password = "pw"},
         "https://bob:pw@node.example:443"},
        {{.host = "node.example", .port = 8080, .username = "", .password = "pw", .useSsl = false},
         "http://node.example:8080"},
        {{.host = "10.0.0.2", .port = 1, .username = "u", .password = ""}, "https://u:@10.0.0.2:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.settings.connectionString(), c.expected);
}

TEST(NodeSettings, UnreadableKeyringCostsOnlyThePasswordAndSavingKeepsTheStoredOne)
{
    forgetEverything();
    const NodeSettings saved{.host = "10.0.0.7", .port = 8332, .username = "alice", .password = "s3cret",
                             .useSsl = false, .cpuCores = 1, .autoStartJobs = true};
    awaitTask(saved.save());
    NodeSettings loaded;
    {
        // Keyring access fails while this object lives; the inner block ends it, so the load after
        // the block can read the password again.
        FailingSecureStore locked;
        loaded = awaitTask(NodeSettings::load());
        EXPECT_EQ(loaded.host, "10.0.0.7");
        EXPECT_EQ(loaded.port, 8332);
        EXPECT_EQ(loaded.username, "alice");
        EXPECT_FALSE(loaded.useSsl);
        EXPECT_TRUE(loaded.autoStartJobs);
        // The flag sets a password that could not be read apart from one that is empty; the text
        // is "" in both cases.
        EXPECT_TRUE(loaded.passwordUnreadable);
        EXPECT_EQ(loaded.password, "");

        loaded.port = 8333;
        // Here the settings hold an empty password only because reading failed. Writing it would
        // replace "s3cret" with nothing, so save must leave the keyring alone and still store the
        // changed port.
        awaitTask(loaded.save());
        EXPECT_EQ(locked.writes, 0) << "an untyped password is not written over the stored one";
    }
    // The new port proves that the save went through, and the old password that it survived.
    const NodeSettings after = awaitTask(NodeSettings::load());
    EXPECT_EQ(after.port, 8333);
    EXPECT_EQ(after.password, "s3cret");
    EXPECT_FALSE(after.passwordUnreadable);
}
