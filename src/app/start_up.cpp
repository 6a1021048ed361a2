#include "app/start_up.h"

#include "app/miner_app.h"
#include "app/app_tray.h"
#include "services/background_service.h"
#include "services/identity_service.h"
#include "services/notification_service.h"
#include "utils/start_detached.h"

// Each step finishes before the next; the window shows last.
QCoro::Task<void> startUp(std::unique_ptr<MinerApp>& window, AppContext& context, AppTray& tray, bool minimized,
                          const bool& ending)
{
    co_await NotificationService::instance().init();
    co_await BackgroundMiningService::instance().init();
    // Asked to end while these answered: the shut-down may turn events still.
    if (ending)
        co_return;
    // A desktop asks no permission to show notifications: the request answers at once.
    window = std::make_unique<MinerApp>(context);
    window->attachTray(&tray);
    if (minimized)
        window->startInTray();
    else
        window->show();
    startDetached(IdentityService::_instance().moveFromKeyring(), QStringLiteral("Moving the identities"));
}
