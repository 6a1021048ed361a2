#include "app/tray_notifier.h"

#include "platform/notification_channel.h"
#include "utils/miner_error.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

TrayNotifier::TrayNotifier(QObject* parent) : QObject(parent) {}

void TrayNotifier::install()
{
    NotificationChannel::setNativeHandler(
        [self = QPointer<TrayNotifier>(this)](QString method, QVariantMap arguments) -> QCoro::Task<void> {
            if (!self)
                throw MinerError(QStringLiteral("The desktop notifier is gone"));
            co_await self->handle(method, arguments);
        });
}

QCoro::Task<void> TrayNotifier::handle(QString method, QVariantMap arguments)
{
    if (method != u"showNotification")
        throw MinerError(QStringLiteral("Unknown notification method: %1").arg(method));
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        throw MinerError(QStringLiteral("This desktop has no system tray to show notifications"));
    if (!_tray) {
        _tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        _tray->show();
    }
    _tray->showMessage(arguments.value("title").toString(), arguments.value("message").toString());
    co_return;
}
