#include "support/await_task.h"
#include "platform/secure_store.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

// Runs against the session's real Secret Service (scripts/test starts an unlocked
// throw-away keyring).
TEST(SecureStore, WritesReadsAndRemovesInTheRealKeyring)
{
    SecureStore& store = SecureStore::instance();
    const QString key = QStringLiteral("node_password");
    const QString secret = QStringLiteral("pä55 wörd:with@signs");

    awaitTask(store.write(key, secret));
    EXPECT_EQ(awaitTask(store.read(key)), secret);

    // The item really lives in the keyring, under the attributes other tools expect.
    QProcess lookup;
    lookup.start("secret-tool", {"lookup", "server", store.service(), "user", key});
    ASSERT_TRUE(lookup.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(lookup.readAllStandardOutput()), secret);

    awaitTask(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(awaitTask(store.read(key)), QStringLiteral("second"));

    awaitTask(store.remove(key));
    EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(awaitTask(store.remove(key)));
}
