#include "widgets/picked_slider.h"

#include <QWheelEvent>

void PickedSlider::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus() && !isSliderDown()) {
        event->ignore(); // on to the page, which scrolls
        return;
    }
    QSlider::wheelEvent(event);
}
