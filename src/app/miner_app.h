#pragma once

#include "ui/navigation.h"

#include <QMainWindow>

#include <qcoro/qcorotask.h>

class AppContext;
class AppTray;
class QApplication;
class QStackedWidget;
class MinerAppHome;

// The root window: the application's title and look, and a navigation stack whose
// first page is the home screen. Pages pushed on top return to it when popped.
class MinerApp : public QMainWindow, public Navigation {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Velnar Miner";

    // Fusion style, the palette from the blue seed, the style sheet, en_US.
    static void applyLook(QApplication& app);

    explicit MinerApp(AppContext& context, QWidget* parent = nullptr);

    void push(QWidget* page);
    void pop() override;
    void popToRoot() override;
    bool refreshHome() override;
    MinerAppHome* home() const { return _home; }
    // Shown, restored if minimised, and in front: a later start on this profile asks so.
    void bringToFront();
    // The root window that holds `widget`, if any.
    static MinerApp* of(QWidget* widget);
    // With background mining on, a closed window keeps mining behind this tray icon.
    void attachTray(AppTray* tray);
    // The start at login: into the tray, unseen until its icon is clicked; minimised
    // where the desktop has no tray.
    void startInTray();
    // Ctrl+Q and the tray's "Quit": the window comes back and closing asks as it does
    // without a tray.
    void quit();
    bool isInTray() const { return _inTray; }
    // Where the window is, for the next start: kept as it closes or goes to the tray, and
    // when the system ends the app without closing it.
    void keepPlace();

protected:
    // The desktop's own end of the session (its session manager's "die") comes as a quit
    // of the application, which closes the windows: that close asks nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Unsaved settings ask first; with background mining on the window goes to the tray;
    // else with jobs running, closing asks; the window remembers where it was.
    void closeEvent(QCloseEvent* event) override;

private:
    void _placeWindow();
    bool _keepsMiningInTray() const;
    void _hideToTray();
    void _updateTray();
    QCoro::Task<void> _confirmQuit();
    QCoro::Task<void> _closeUnlessKeptEditing();

    AppTray* _tray = nullptr;
    bool _inTray = false;
    bool _quitting = false; // asked from the tray: no way back into it
    bool _quitConfirmed = false;
    bool _askingToQuit = false;
    QStackedWidget* _pages;
    MinerAppHome* _home;
};
