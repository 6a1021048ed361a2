#include "app/miner_app.h"

#include "app/miner_app_home.h"
#include "app/style_sheet.h"

#include <QApplication>
#include <QLocale>
#include <QStackedWidget>
#include <QStyleFactory>

void MinerApp::applyLook(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app.setApplicationDisplayName(QString::fromLatin1(kTitle));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(Look::palette());
    app.setStyleSheet(Look::styleSheet());
}

MinerApp::MinerApp(QWidget* parent)
    : QMainWindow(parent), _pages(new QStackedWidget(this)), _home(new MinerAppHome(_pages))
{
    setObjectName("minerApp");
    setWindowTitle(QString::fromLatin1(kTitle));
    resize(1280, 800);
    setMinimumSize(480, 520);
    _pages->addWidget(_home);
    setCentralWidget(_pages);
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

MinerApp* MinerApp::of(QWidget* widget)
{
    return widget ? qobject_cast<MinerApp*>(widget->window()) : nullptr;
}
