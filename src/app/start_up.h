#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

class AppContext;
class AppTray;
class MinerApp;

// The application's start: the notification and background services first, then the
// window, which is shown at once and reads what its home screen needs on its own. With
// `minimized`, it starts in the tray instead. None is made once the app is `ending`.
QCoro::Task<void> startUp(std::unique_ptr<MinerApp>& window, AppContext& context, AppTray& tray, bool minimized,
                          const bool& ending);
