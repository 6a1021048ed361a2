#include "widgets/app_bar.h"

#include "ui/icons.h"

#include <QAction>
#include <QLabel>

AppBar::AppBar(const QString& title, bool withBack, QWidget* parent) : QToolBar(parent)
{
    setProperty("role", "appBar");
    setMovable(false);
    setIconSize(QSize(22, 22));
    if (withBack) {
        QAction* back = QToolBar::addAction(Icons::back(Qt::white), QStringLiteral("Back"));
        back->setObjectName("backAction");
        back->setShortcut(QKeySequence::Back);
        connect(back, &QAction::triggered, this, &AppBar::backRequested);
    }
    _title = new QLabel(title, this);
    _title->setObjectName("appBarTitle");
    QToolBar::addWidget(_title);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QToolBar::addWidget(spacer);
}

QAction* AppBar::addAction(const QIcon& icon, const QString& tip, const QString& objectName)
{
    QAction* action = QToolBar::addAction(icon, tip);
    action->setObjectName(objectName);
    action->setToolTip(tip);
    _actions.append(action);
    return action;
}

void AppBar::setTitle(const QString& title)
{
    _title->setText(title);
}

void AppBar::setTitleVisible(bool visible)
{
    _title->setVisible(visible);
}

void AppBar::setActionsVisible(bool visible)
{
    for (QAction* action : _actions)
        action->setVisible(visible);
}
