#include "app/app_context.h"
#include "app/command_line.h"
#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/start_up.h"
#include "app/app_tray.h"
#include "platform/preferences_store.h"
#include "platform/private_files.h"
#include "platform/single_instance.h"
#include "platform/stop_signals.h"
#include "ui/dialog_file_opener.h"
#include "ui/dialog_file_saver.h"
#include "ui/icons.h"
#include "services/identity_service.h"
#include "services/mining_service.h"
#include "utils/log.h"
#include "utils/start_detached.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

#include <memory>
#include <optional>
#include <utility>

namespace {

// A start that is not the profile's copy ends here, saying why; answers its status.
std::optional<int> endUnlessFirst(SingleInstance::Claim claim, const QString& profile)
{
    switch (claim) {
    case SingleInstance::Claim::First:
        return std::nullopt;
    case SingleInstance::Claim::HandedOver:
        std::fprintf(stderr, "%s is already running on this profile: its window was brought to the front.\n", MinerApp::kTitle);
        return 0;
    case SingleInstance::Claim::NoAnswer:
        std::fprintf(stderr, "%s is already running on this profile, but it did not answer. "
                             "Close it, or end it if it hangs, then start again.\n", MinerApp::kTitle);
        return 1;
    case SingleInstance::Claim::ReadOnlyFolder:
        std::fprintf(stderr, "%s cannot start on this profile: its folder %s is read-only. "
                             "Make it writable, then start again.\n", MinerApp::kTitle, qPrintable(profile));
        return 1;
    case SingleInstance::Claim::FullDisk:
        std::fprintf(stderr, "%s cannot start on this profile: the disk that holds %s is full. "
                             "Free some space, then start again.\n", MinerApp::kTitle, qPrintable(profile));
        return 1;
    }
    return 1;
}

} // namespace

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
    const QString profile = PreferencesStore::defaultFolder();
    SingleInstance instance(profile);
    if (const std::optional<int> status = endUnlessFirst(instance.claim(app.arguments()), profile))
        return *status;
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
    // A stop signal (from a log-out, a shut-down, systemctl or a container stop) cannot wait
    // on a question: the app ends as a confirmed quit does, the running jobs stored as they
    // stand, as interrupted. The session manager's end of the session does the same through
    // the window (see MinerApp::eventFilter); asked to save first, the jobs' progress goes
    // to disk then, as the session may end without another word.
    StopSignals stops;
    bool ending = false;
    QObject::connect(&stops, &StopSignals::stopRequested, &app, [&window](int status) {
        if (window)
            window->keepPlace();
        QCoreApplication::exit(status);
    });
#if QT_CONFIG(sessionmanager)
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&window] {
        if (window)
            startDetached(MiningService::instance().saveJobState(), QStringLiteral("Saving job state for the session"));
    });
#endif
    // Every way out passes here, Windows' end of the session too, which ends the process
    // once this returns.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] {
        if (std::exchange(ending, true))
            return;
        QObject::disconnect(&stops, nullptr, &app, nullptr); // a second request waits for this one
        // Closing the window stopped every job, which lets the computer sleep again.
        window.reset();
        IdentityService::_instance().lock(); // the unlocked master key goes with the session
        finishShutdown();
    });
    const bool minimized = CommandLine::startsMinimized(app.arguments());
    QTimer::singleShot(0, &app, [&window, &context, &tray, minimized, &ending] {
        startDetached(startUp(window, context, tray, minimized, ending), QStringLiteral("Starting the miner"));
    });
    return app.exec();
}
