#pragma once

#include <QObject>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The miner's icon in the desktop's system tray: where it keeps mining while its window
// is closed, and where notifications appear. Its menu only asks; the window does.
class AppTray : public QObject {
    Q_OBJECT
public:
    // What the tray tells of the jobs.
    struct Summary {
        int jobs = 0;
        int mining = 0; // not paused
        double hashRate = 0.0;
        QString policyLine{}; // why they mine as they do, and until when
    };

    explicit AppTray(QObject* parent = nullptr);
    ~AppTray() override;

    // Whether the desktop has a tray to put the icon in.
    virtual bool isAvailable() const;
    // Installs this tray as the notification channel's native side for the process.
    void install();
    // Shown while the miner mines in the background; hidden otherwise.
    void setShown(bool shown);
    bool isShown() const;
    void setSummary(const Summary& summary);
    QString toolTip() const;
    void showMessage(const QString& title, const QString& message);
    QMenu* menu() const { return _menu; }

    QCoro::Task<void> handle(QString method, QVariantMap arguments);

signals:
    void showRequested();
    void pauseAllRequested();
    void resumeAllRequested();
    void quitRequested();

private:
    QSystemTrayIcon* _icon();

    QSystemTrayIcon* _tray = nullptr;
    QMenu* _menu;
    QAction* _pauseAll;
    QAction* _resumeAll;
    Summary _summary;
};
