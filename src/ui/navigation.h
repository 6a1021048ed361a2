#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

// What a page may ask of the window that holds it: go back a page or to the home
// screen, and have the home screen look at the running jobs again.
class Navigation {
public:
    virtual ~Navigation() = default;

    virtual void pop() = 0;
    virtual void popToRoot() = 0;
    // False when there is no home screen to refresh.
    virtual bool refreshHome() = 0;

    // The navigation of the window that holds `widget`, if it has one.
    static Navigation* of(QWidget* widget);
};
