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
        back->setToolTip(tipWithShortcut(back->text(), back->shortcut()));
        connect(back, &QAction::triggered, this, &AppBar::backRequested);
        _takeTabFocus(back);
    }
    _title = new QLabel(title, this);
    _title->setObjectName("appBarTitle");
    QToolBar::addWidget(_title);
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QToolBar::addWidget(spacer);
}

QAction* AppBar::addAction(const QIcon& icon, const QString& tip, const QString& objectName,
                           const QKeySequence& shortcut)
{
    QAction* action = QToolBar::addAction(icon, tip);
    action->setObjectName(objectName);
    action->setShortcut(shortcut);
    action->setToolTip(tipWithShortcut(tip, shortcut));
    _actions.append(action);
    _takeTabFocus(action);
    return action;
}

QString AppBar::tipWithShortcut(const QString& tip, const QKeySequence& shortcut)
{
    if (shortcut.isEmpty())
        return tip;
    return QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText));
}

// A tool bar keeps its buttons out of the Tab chain; a keyboard user needs them in it.
void AppBar::_takeTabFocus(QAction* action)
{
    if (QWidget* button = widgetForAction(action))
        button->setFocusPolicy(Qt::TabFocus);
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
