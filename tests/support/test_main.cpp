#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "utils/key_wrap.h"

#ifdef QUORIX_TEST_WIDGETS
#include "app/miner_app.h"
#include "support/test_app_context.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

// Every test program gets a Qt event loop, preferences in a folder of its own, and a
// keyring service name of its own, so test programs running side by side never share
// state and never touch the user's real settings or secrets.
#ifdef QUORIX_TEST_WIDGETS
namespace {
AppContext* currentContext = nullptr;
}

AppContext& testAppContext()
{
    return *currentContext;
}

void setTestAppContext(AppContext* context)
{
    currentContext = context;
}
#endif

int main(int argc, char** argv)
{
    // The xcb runs take the display scripts/with-display made; the rest stay off any
    // display, where a keyring prompt could wait for ever.
    if (qEnvironmentVariableIsSet("QUORIX_ON_DISPLAY")) {
        const QByteArray display = qgetenv("QUORIX_TEST_DISPLAY");
        if (display.isEmpty()) {
            fprintf(stderr, "QUORIX_ON_DISPLAY is set but QUORIX_TEST_DISPLAY is not: run through scripts/with-display\n");
            return 2;
        }
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    TestApplication app(argc, argv);
#ifdef QUORIX_TEST_WIDGETS
    MinerApp::applyLook(app); // widgets are tested as users see them
#endif
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir folder;
    PreferencesStore preferences(folder.filePath(QStringLiteral("preferences.json")));
    PreferencesStore::setInstance(&preferences);
    SecureStore secrets(QStringLiteral("net.quorix.miner.test-%1").arg(QCoreApplication::applicationPid()));
    SecureStore::setInstance(&secrets);
    // Passwords are stretched at a small cost here: the tests set and check many of them.
    // The value records its cost, and the cost of real use is tested on its own.
    KeyWrap::setCost({.ops = 1, .memoryBytes = std::size_t(1) << 20});
#ifdef QUORIX_TEST_WIDGETS
    AppContext context({.idle = nullptr, .power = nullptr,
                        .autostart = Autostart(folder.filePath(QStringLiteral("autostart/org.quorix.Miner.desktop")))});
    setTestAppContext(&context);
#endif

    const int status = RUN_ALL_TESTS();
#ifdef QUORIX_TEST_WIDGETS
    setTestAppContext(nullptr);
#endif
    return status;
}
