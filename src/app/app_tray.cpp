#include "app/app_tray.h"

#include "app/miner_app.h"
#include "platform/notification_channel.h"
#include "ui/format.h"
#include "utils/miner_error.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

AppTray::AppTray(QObject* parent) : QObject(parent), _menu(new QMenu)
{
    _menu->setObjectName("trayMenu");
    QAction* show = _menu->addAction(QStringLiteral("Show"), this, &AppTray::showRequested);
    show->setObjectName("trayShowAction");
    _menu->addSeparator();
    _pauseAll = _menu->addAction(QStringLiteral("Pause all"), this, &AppTray::pauseAllRequested);
    _pauseAll->setObjectName("trayPauseAllAction");
    _resumeAll = _menu->addAction(QStringLiteral("Resume all"), this, &AppTray::resumeAllRequested);
    _resumeAll->setObjectName("trayResumeAllAction");
    _menu->addSeparator();
    QAction* quit = _menu->addAction(QStringLiteral("Quit"), this, &AppTray::quitRequested);
    quit->setObjectName("trayQuitAction");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); // shown beside it: the window's own shortcut
    setSummary({});
}

AppTray::~AppTray()
{
    delete _menu;
}

bool AppTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void AppTray::install()
{
    NotificationChannel::setNativeHandler(
        [self = QPointer<AppTray>(this)](QString method, QVariantMap arguments) -> QCoro::Task<void> {
            if (!self)
                throw MinerError(QStringLiteral("The desktop notifier is gone"));
            co_await self->handle(method, arguments);
        });
}

QSystemTrayIcon* AppTray::_icon()
{
    if (!_tray) {
        _tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        _tray->setContextMenu(_menu);
        _tray->setToolTip(toolTip());
        connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                emit showRequested();
        });
    }
    return _tray;
}

void AppTray::setShown(bool shown)
{
    if (shown && isAvailable())
        _icon()->show();
    else if (_tray)
        _tray->hide();
}

bool AppTray::isShown() const
{
    return _tray && _tray->isVisible();
}

void AppTray::setSummary(const Summary& summary)
{
    _summary = summary;
    _pauseAll->setEnabled(summary.mining > 0);
    _resumeAll->setEnabled(summary.jobs > summary.mining);
    if (_tray)
        _tray->setToolTip(toolTip());
}

QString AppTray::toolTip() const
{
    const QString title = QString::fromLatin1(MinerApp::kTitle);
    const QString why = _summary.jobs == 0 || _summary.policyLine.isEmpty() ? QString() : u'\n' + _summary.policyLine;
    if (_summary.mining == 0)
        return (_summary.jobs == 0 ? QStringLiteral("%1: no jobs").arg(title)
                                   : QStringLiteral("%1: all jobs paused").arg(title)) + why;
    return QStringLiteral("%1: %2 %3 mining at %4")
               .arg(title)
               .arg(_summary.mining)
               .arg(_summary.mining == 1 ? QStringLiteral("job") : QStringLiteral("jobs"))
               .arg(Format::hashRate(_summary.hashRate))
           + why;
}

void AppTray::showMessage(const QString& title, const QString& message)
{
    if (isAvailable())
        _icon()->showMessage(title, message);
}

QCoro::Task<void> AppTray::handle(QString method, QVariantMap arguments)
{
    if (method != u"showNotification")
        throw MinerError(QStringLiteral("Unknown notification method: %1").arg(method));
    if (!isAvailable() || !QSystemTrayIcon::supportsMessages())
        throw MinerError(QStringLiteral("This desktop has no system tray to show notifications"));
    QSystemTrayIcon* icon = _icon();
    if (!icon->isVisible())
        icon->show();
    icon->showMessage(arguments.value("title").toString(), arguments.value("message").toString());
    co_return;
}
