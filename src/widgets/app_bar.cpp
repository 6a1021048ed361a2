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
    return action;
}

void AppBar::setTitle(const QString& title)
{
    _title->setText(title);
}

void AppBar::setContentVisible(bool visible)
{
    _title->setVisible(visible);
    for (QAction* action : actions())
        if (action->objectName() != u"backAction")
            action->setVisible(visible);
}
