#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QToolBar>

class QAction;
class QLabel;

// The blue bar at the top of a page: an optional back arrow, the title, and the
// page's actions at the right, each an icon with its tooltip, which names its shortcut.
// Its buttons take the keyboard focus with Tab, as every other control does.
//
// Named parts: the bar (the name the caller gives), backAction, appBarTitle, and the
// actions by the names given to addAction.
class AppBar : public QToolBar {
    Q_OBJECT
public:
    AppBar(const QString& title, bool withBack, QWidget* parent);

    // The shortcut works while the bar is shown, wherever the focus is in its window.
    QAction* addAction(const QIcon& icon, const QString& tip, const QString& objectName,
                       const QKeySequence& shortcut = {});
    // "Refresh (F5)": what a tooltip says of an action with a shortcut.
    static QString tipWithShortcut(const QString& tip, const QKeySequence& shortcut);
    void setTitle(const QString& title);
    void setTitleVisible(bool visible);
    // The actions added with addAction (not the back arrow).
    void setActionsVisible(bool visible);

signals:
    void backRequested();

private:
    void _takeTabFocus(QAction* action);

    QLabel* _title;
    QList<QAction*> _actions;
};
