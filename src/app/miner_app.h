#pragma once

#include "ui/navigation.h"

#include <QMainWindow>

#include <qcoro/qcorotask.h>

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

    explicit MinerApp(QWidget* parent = nullptr);

    void push(QWidget* page);
    void pop() override;
    void popToRoot() override;
    bool refreshHome() override;
    MinerAppHome* home() const { return _home; }
    // Shown, restored if minimised, and in front: a later start on this profile asks so.
    void bringToFront();
    // The root window that holds `widget`, if any.
    static MinerApp* of(QWidget* widget);

protected:
    // With jobs running, closing asks first; the window remembers where it was.
    void closeEvent(QCloseEvent* event) override;

private:
    void _placeWindow();
    QCoro::Task<void> _confirmQuit();

    bool _quitConfirmed = false;
    bool _askingToQuit = false;
    QStackedWidget* _pages;
    MinerAppHome* _home;
};
