#pragma once

#include <QIcon>
#include <QToolBar>

class QAction;
class QLabel;

// The blue bar at the top of a page: an optional back arrow, the title, and the
// page's actions at the right, each an icon with its tooltip.
//
// Named parts: the bar (the name the caller gives), backAction, appBarTitle, and the
// actions by the names given to addAction.
class AppBar : public QToolBar {
    Q_OBJECT
public:
    AppBar(const QString& title, bool withBack, QWidget* parent);

    QAction* addAction(const QIcon& icon, const QString& tip, const QString& objectName);
    void setTitle(const QString& title);
    void setTitleVisible(bool visible);
    // The actions added with addAction (not the back arrow).
    void setActionsVisible(bool visible);

signals:
    void backRequested();

private:
    QLabel* _title;
    QList<QAction*> _actions;
};
