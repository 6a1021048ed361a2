#include "app/finish_shutdown.h"
#include "app/miner_app.h"
#include "app/start_up.h"
#include "app/tray_notifier.h"
#include "ui/dialog_file_opener.h"
#include "ui/dialog_file_saver.h"
#include "services/identity_service.h"
#include "utils/log.h"
#include "utils/start_detached.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorix"));
    app.setApplicationName(QStringLiteral("QuorixMiner"));
    MinerApp::applyLook(app);
    DialogFileSaver fileSaver;
    FileSaver::setInstance(&fileSaver);
    DialogFileOpener fileOpener;
    FileOpener::setInstance(&fileOpener);
    TrayNotifier tray;
    tray.install();

    std::unique_ptr<MinerApp> window;
    QTimer::singleShot(0, &app, [&window] { startDetached(startUp(window), QStringLiteral("Starting the miner")); });
    const int status = app.exec();

    // Closing the window stopped every job, which lets the computer sleep again.
    window.reset();
    IdentityService::_instance().lock(); // the unlocked master key goes with the session
    finishShutdown();
    return status;
}
