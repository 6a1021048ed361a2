#include "platform/preferences_store.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test program gets a Qt event loop, preferences in a folder of its own, and a
// keyring service name of its own, so test programs running side by side never share
// state and never touch the user's real settings or secrets.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir folder;
    PreferencesStore preferences(folder.filePath(QStringLiteral("preferences.ini")));
    PreferencesStore::setInstance(&preferences);
    SecureStore secrets(QStringLiteral("net.quorix.miner.test-%1").arg(QCoreApplication::applicationPid()));
    SecureStore::setInstance(&secrets);

    return RUN_ALL_TESTS();
}
