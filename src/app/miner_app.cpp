#include "app/miner_app.h"

#include "app/app_tray.h"
#include "app/miner_app_home.h"
#include "screens/settings_screen.h"
#include "ui/look.h"
#include "services/window_state.h"
#include "ui/confirmation_dialog.h"
#include "utils/start_detached.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QLocale>
#include <QStackedWidget>
#include <QStyleFactory>

#include <algorithm>

void MinerApp::applyLook(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app.setApplicationDisplayName(QString::fromLatin1(kTitle));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(Look::palette());
    app.setStyleSheet(Look::styleSheet());
}

MinerApp::MinerApp(AppContext& context, QWidget* parent)
    : QMainWindow(parent), _pages(new QStackedWidget(this)), _home(new MinerAppHome(context, _pages))
{
    setObjectName("minerApp");
    setWindowTitle(QString::fromLatin1(kTitle));
    setMinimumSize(480, 520);
    _pages->addWidget(_home);
    setCentralWidget(_pages);
    auto* quitAction = new QAction(QStringLiteral("Quit"), this);
    quitAction->setObjectName("quitAction");
    // Spelled out: Windows has no standard quit key.
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, this, &MinerApp::quit);
    addAction(quitAction);
    qApp->installEventFilter(this);
    _placeWindow();
}

bool MinerApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit)
        _quitConfirmed = true;
    return QMainWindow::eventFilter(watched, event);
}

void MinerApp::_placeWindow()
{
    if (restoreGeometry(WindowState::loadGeometry()))
        return;
    // 1280 x 800 where it fits; on a smaller screen, most of what it offers.
    const QRect available = screen()->availableGeometry();
    resize(std::min(1280, available.width() * 9 / 10), std::min(800, available.height() * 9 / 10));
}

void MinerApp::closeEvent(QCloseEvent* event)
{
    const auto* settings = qobject_cast<SettingsScreen*>(_pages->currentWidget());
    if (!_quitConfirmed && settings && settings->hasUnsavedChanges()) {
        event->ignore();
        startDetached(_closeUnlessKeptEditing(), QStringLiteral("Asking about unsaved settings"));
        return;
    }
    if (!_quitConfirmed && _keepsMiningInTray()) {
        event->ignore();
        _hideToTray();
        return;
    }
    if (_quitConfirmed || (_home->shownJobIds().isEmpty() && _home->broadcastingJobIds().isEmpty())) {
        keepPlace();
        event->accept();
        return;
    }
    event->ignore();
    startDetached(_confirmQuit(), QStringLiteral("Asking before quitting"));
}

void MinerApp::attachTray(AppTray* tray)
{
    _tray = tray;
    _home->setTrayAvailable(tray->isAvailable());
    connect(tray, &AppTray::showRequested, this, &MinerApp::bringToFront);
    connect(tray, &AppTray::pauseAllRequested, _home, &MinerAppHome::pauseAll);
    connect(tray, &AppTray::resumeAllRequested, _home, &MinerAppHome::resumeAll);
    connect(tray, &AppTray::quitRequested, this, &MinerApp::quit);
    connect(_home, &MinerAppHome::jobsChanged, this, &MinerApp::_updateTray);
    _updateTray();
}

void MinerApp::startInTray()
{
    if (!_tray || !_tray->isAvailable()) {
        showMinimized();
        return;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    _inTray = true;
    _updateTray();
}

bool MinerApp::_keepsMiningInTray() const
{
    return _tray && !_quitting && _tray->isAvailable() && _home->isBackgroundServiceRunning()
        && !_home->shownJobIds().isEmpty();
}

void MinerApp::_hideToTray()
{
    keepPlace();
    // Hidden is not closed: nothing but "Quit" ends the miner now.
    QApplication::setQuitOnLastWindowClosed(false);
    _inTray = true;
    hide();
    _updateTray();
    if (!WindowState::trayHintShown()) {
        _tray->showMessage(QString::fromLatin1(kTitle),
                           QStringLiteral("Your jobs keep mining here. Click the icon to show the window, "
                                          "or choose Quit from its menu to stop."));
        WindowState::setTrayHintShown();
    }
}

void MinerApp::_updateTray()
{
    if (!_tray)
        return;
    AppTray::Summary summary;
    for (const HomeJobList::Row& row : _home->jobRows()) {
        ++summary.jobs;
        if (!row.paused && !row.figures.isPolicyPaused) {
            ++summary.mining;
            summary.hashRate += row.figures.hashRate;
        }
    }
    summary.policyLine = _home->policyLine();
    _tray->setSummary(summary);
    _tray->setShown(_inTray || _home->isBackgroundServiceRunning());
}

void MinerApp::quit()
{
    _quitting = true;
    bringToFront();
    close();
}

void MinerApp::keepPlace()
{
    if (!_inTray) // hidden, it kept its place as it went to the tray
        WindowState::saveGeometry(saveGeometry());
}

QCoro::Task<void> MinerApp::_closeUnlessKeptEditing()
{
    auto* settings = qobject_cast<SettingsScreen*>(_pages->currentWidget());
    if (!settings)
        co_return;
    QPointer<MinerApp> self(this);
    auto asking = settings->mayLeave();
    const bool discard = co_await std::move(asking);
    if (!self)
        co_return;
    if (!discard) {
        _quitting = false;
        co_return;
    }
    popToRoot();
    close();
}

QCoro::Task<void> MinerApp::_confirmQuit()
{
    if (_askingToQuit)
        co_return;
    _askingToQuit = true;
    QPointer<MinerApp> self(this);
    // A ticket cut off on its way is not lost, but the user should know before quitting.
    const QStringList tickets = _home->broadcastingJobIds();
    ConfirmationDialog::Texts texts{.title = QStringLiteral("Stop mining and quit?"),
                                    .message = QStringLiteral("Running jobs are saved and can be continued."),
                                    .confirm = QStringLiteral("Quit")};
    if (!tickets.isEmpty()) {
        texts.title = QStringLiteral("Quit while a ticket is being broadcast?");
        texts.message = QStringLiteral("The ticket found by job %1 is on its way to the node and has no answer yet. "
                                       "It stays stored, and the next start offers to broadcast it again.")
                            .arg(tickets.join(QStringLiteral(", ")));
        const QStringList shown = _home->shownJobIds();
        if (std::any_of(shown.cbegin(), shown.cend(), [&](const QString& id) { return !tickets.contains(id); }))
            texts.message += QStringLiteral(" Running jobs are saved and can be continued.");
    }
    const QString name = QStringLiteral("quitConfirmDialog");
    auto asking = ConfirmationDialog::ask(this, texts, name);
    const bool quit = co_await std::move(asking);
    if (!self)
        co_return;
    _askingToQuit = false;
    if (quit) {
        _quitConfirmed = true;
        close();
    } else {
        _quitting = false;
    }
}

void MinerApp::push(QWidget* page)
{
    _pages->addWidget(page);
    _pages->setCurrentWidget(page);
}

void MinerApp::pop()
{
    QWidget* top = _pages->currentWidget();
    if (top == _home)
        return;
    _pages->removeWidget(top);
    top->deleteLater();
}

void MinerApp::popToRoot()
{
    while (_pages->currentWidget() != _home && _pages->count() > 1)
        pop();
}

bool MinerApp::refreshHome()
{
    startDetached(_home->refreshActiveJobs(), QStringLiteral("Refreshing the home screen"));
    return true;
}

MinerApp* MinerApp::of(QWidget* widget)
{
    return widget ? qobject_cast<MinerApp*>(widget->window()) : nullptr;
}

void MinerApp::bringToFront()
{
    if (_inTray) {
        _inTray = false;
        QApplication::setQuitOnLastWindowClosed(true);
        _updateTray();
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}
