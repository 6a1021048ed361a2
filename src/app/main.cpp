#include "app/app_context.h"
#include "app/command_line.h"
#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/start_up.h"
#include "app/app_tray.h"
#include "platform/preferences_store.h"
#include "platform/private_files.h"
#include "platform/single_instance.h"
#include "ui/dialog_file_opener.h"
#include "ui/dialog_file_saver.h"
#include "ui/icons.h"
#include "services/identity_service.h"
#include "utils/log.h"
#include "utils/start_detached.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = CommandLine::answer(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorix"));
    app.setApplicationName(QStringLiteral("QuorixMiner"));
    app.setApplicationVersion(QStringLiteral(QUORIX_VERSION));
    // The desktop entry's name, so a desktop matches the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorix.Miner"));
    QApplication::setWindowIcon(Icons::application());
    PrivateFiles::restrictProcess();
    PrivateFiles::tighten(PreferencesStore::defaultFolder());
    // One copy per profile: two would each write their own idea of the jobs.
    SingleInstance instance(PreferencesStore::defaultFolder());
    switch (instance.claim(app.arguments())) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::HandedOver:
        std::fprintf(stderr, "%s is already running on this profile: its window was brought to the front.\n", MinerApp::kTitle);
        return 0;
    case SingleInstance::Claim::NoAnswer:
        std::fprintf(stderr, "%s is already running on this profile, but it did not answer. "
                             "Close it, or end it if it hangs, then start again.\n", MinerApp::kTitle);
        return 1;
    }
    MinerApp::applyLook(app);
    DialogFileSaver fileSaver;
    FileSaver::setInstance(&fileSaver);
    DialogFileOpener fileOpener;
    FileOpener::setInstance(&fileOpener);
    AppContext context(AppContext::thisDesktop());
    AppTray tray;
    tray.install();

    std::unique_ptr<MinerApp> window;
    // A start at login while the miner runs already leaves it as it is.
    QObject::connect(&instance, &SingleInstance::laterStart, &app, [&window](const QStringList& arguments) {
        if (window && !CommandLine::startsMinimized(arguments))
            window->bringToFront();
    });
    const bool minimized = CommandLine::startsMinimized(app.arguments());
    QTimer::singleShot(0, &app, [&window, &context, &tray, minimized] {
        startDetached(startUp(window, context, tray, minimized), QStringLiteral("Starting the miner"));
    });
    const int status = app.exec();

    // Closing the window stopped every job, which lets the computer sleep again.
    window.reset();
    IdentityService::_instance().lock(); // the unlocked master key goes with the session
    finishShutdown();
    return status;
}
