#pragma once

#include <QSlider>

// A slider that the wheel moves only once the user has picked it (focus or drag): a
// scrolling page or list is scrolled with the wheel, and a slider passing under the
// pointer must not take the scroll as a change of value.
class PickedSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
