/*
 * Casts the widget's top-level window to Navigation, giving null when that fails.
 */
#include "ui/navigation.h"

#include <QWidget>

Navigation* Navigation::of(QWidget* widget)
{
    return widget ? dynamic_cast<Navigation*>(widget->window()) : nullptr;
}
