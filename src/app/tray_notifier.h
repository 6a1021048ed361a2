#pragma once

#include <QObject>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QSystemTrayIcon;

// The desktop's side of the notification channel: a message from the system tray icon
// where the desktop has a tray that shows messages. Elsewhere every call fails, and the
// notification service logs why.
class TrayNotifier : public QObject {
    Q_OBJECT
public:
    explicit TrayNotifier(QObject* parent = nullptr);

    // Installs this notifier as the channel's native side for the process.
    void install();
    QCoro::Task<void> handle(QString method, QVariantMap arguments);

private:
    QSystemTrayIcon* _tray = nullptr;
};
