/*
 * Draws and drives a slider with two handles that bound a range. Mouse and keyboard input goes
 * through `_move`, which snaps to a step, keeps the handles from crossing and emits
 * `valuesChanged`; `released` then marks the end of a drag or a completed key step. `setRange` and
 * `setValues` bypass that path and emit neither signal. `_focused` names the handle that keys, tab
 * stops and the accessible value refer to.
 */
#include "widgets/range_slider.h"

#include "ui/look.h"
#include "widgets/accessible_factory.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHandleRadius = 9;
constexpr int kLabelHeight = 18;
// Wider than a handle's radius, so a handle at either end of the track is not cut off.
constexpr int kMargin = kHandleRadius + 2;
} // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    AccessibleFactory::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RangeSlider::valueText() const
{
    return QStringLiteral("%1 to %2").arg(std::llround(_low)).arg(std::llround(_high));
}

// Sets the focused handle in one finished step. There is no mouse release to follow, so it emits
// `released` itself, but only if a value really moved.
void RangeSlider::setFocusedValue(double value)
{
    const double before[] = {_low, _high};
    _move(_focused, value);
    if (before[0] != _low || before[1] != _high)
        emit released();
}

void RangeSlider::_changed()
{
    update();
    QAccessibleValueChangeEvent event(this, focusedValue());
    QAccessible::updateAccessibility(&event);
}

// Keeps the maximum at or above the minimum, as `std::clamp` requires, and the step count at 1 or
// more, as `_stepSize` divides by it. The present values are then fitted to the new range.
void RangeSlider::setRange(double minimum, double maximum, int steps)
{
    _minimum = minimum;
    _maximum = std::max(minimum, maximum);
    _steps = std::max(steps, 1);
    setValues(_low, _high);
}

// Accepts the bounds in either order and clamps them without snapping. In a range of 0 to 100,
// (120, 30) becomes 30 and 100.
void RangeSlider::setValues(double low, double high)
{
    _low = std::clamp(std::min(low, high), _minimum, _maximum);
    _high = std::clamp(std::max(low, high), _minimum, _maximum);
    _changed();
}

QSize RangeSlider::sizeHint() const
{
    return {240, kLabelHeight + 2 * kHandleRadius + 6};
}

QSize RangeSlider::minimumSizeHint() const
{
    return {4 * kMargin, sizeHint().height()};
}

double RangeSlider::_stepSize() const
{
    return (_maximum - _minimum) / _steps;
}

double RangeSlider::_snap(double value) const
{
    const double step = _stepSize();
    // A range whose ends coincide has a step of 0, which must not be divided by.
    if (step <= 0)
        return _minimum;
    // With 0 to 100 in 8 steps the step is 12.5, so 30 is 2.4 steps and snaps to 25, while 32 is
    // 2.56 steps and snaps to 37.5.
    return std::clamp(_minimum + std::round((value - _minimum) / step) * step, _minimum, _maximum);
}

QRect RangeSlider::_track() const
{
    return {kMargin, kLabelHeight + kHandleRadius, width() - 2 * kMargin, 4};
}

int RangeSlider::_xOf(double value) const
{
    const QRect track = _track();
    const double span = _maximum - _minimum;
    const double fraction = span > 0 ? (value - _minimum) / span : 0.0;
    // In a widget 240 wide the track starts at 11 and is 218 wide, so the middle of the range lies
    // at 11 + 109 = 120.
    return track.left() + int(std::lround(fraction * track.width()));
}

double RangeSlider::_valueAt(int x) const
{
    const QRect track = _track();
    const double fraction = track.width() > 0 ? double(x - track.left()) / track.width() : 0.0;
    // The fraction is clamped because a drag may leave the widget; the handle then rests at the
    // end of the range.
    return _snap(_minimum + std::clamp(fraction, 0.0, 1.0) * (_maximum - _minimum));
}

void RangeSlider::_move(Handle handle, double value)
{
    const double snapped = _snap(value);
    // A handle stops at the other one. With 20 and 60, moving the low handle to 75 leaves both at
    // 60.
    const double low = handle == Handle::Low ? std::min(snapped, _high) : _low;
    const double high = handle == Handle::High ? std::max(snapped, _low) : _high;
    // Nothing is repainted or emitted when snapping or the other handle absorbs the whole
    // movement.
    if (low == _low && high == _high)
        return;
    _low = low;
    _high = high;
    _changed();
    emit valuesChanged(_low, _high);
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect track = _track();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD6, 0xDF, 0xEC));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(Look::kSeed);
    p.drawRoundedRect(QRect(QPoint(_xOf(_low), track.top()), QPoint(_xOf(_high), track.bottom())), 2, 2);
    for (const Handle handle : {Handle::Low, Handle::High}) {
        const double value = handle == Handle::Low ? _low : _high;
        const QPoint centre(_xOf(value), track.center().y());
        const bool focused = hasFocus() && handle == _focused;
        p.setPen(QPen(focused ? QColor(0x0D, 0x3C, 0x85) : Qt::white, 2));
        p.setBrush(Look::kSeed);
        p.drawEllipse(centre, kHandleRadius - 2, kHandleRadius - 2);
        // The value, rounded as the filter stores it.
        const QString label = QString::number(std::llround(value));
        p.setPen(palette().color(QPalette::WindowText));
        const QRect box(centre.x() - 30, 0, 60, kLabelHeight);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int x = event->position().toPoint().x();
    // The nearer handle; when they meet, the one the click lies beyond.
    const int low = std::abs(x - _xOf(_low));
    const int high = std::abs(x - _xOf(_high));
    // With both handles at x = 100, a click at 90 takes the low one and a click at 110 the high
    // one. Otherwise handles that met at the maximum could not be pulled apart with the mouse.
    _focused = low < high || (low == high && x < _xOf(_low)) ? Handle::Low : Handle::High;
    _dragging = true;
    _move(_focused, _valueAt(x));
    // `_move` repaints only on a changed value, but the click may have moved the focus ring to the
    // other handle.
    update();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragging)
        _move(_focused, _valueAt(event->position().toPoint().x()));
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    // Emitted at the end of every left-button drag, even if the values ended where they began.
    emit released();
}

void RangeSlider::keyPressEvent(QKeyEvent* event)
{
    const double value = focusedValue();
    const double step = _stepSize();
    double target = value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target = value - step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target = value + step;
        break;
    case Qt::Key_Home:
        target = _minimum;
        break;
    case Qt::Key_End:
        target = _maximum;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // `_move` snaps and limits the target, so no key case has to. With steps of 12.5, Right from
    // an unsnapped 30 aims at 42.5 and lands on 37.5; End on the low handle stops at the high one.
    setFocusedValue(target);
}

void RangeSlider::focusInEvent(QFocusEvent* event)
{
    // Entering forwards starts at the low handle and entering backwards at the high one, matching
    // the order in `focusNextPrevChild`. Other focus reasons keep the handle last used.
    if (event->reason() == Qt::TabFocusReason)
        _focused = Handle::Low;
    else if (event->reason() == Qt::BacktabFocusReason)
        _focused = Handle::High;
    QWidget::focusInEvent(event);
}

// Two tab stops in one widget: the low handle, then the high one.
bool RangeSlider::focusNextPrevChild(bool next)
{
    // Returning true tells Qt the key was dealt with, so the focus stays in this widget; from the
    // outer handle the base class moves it on.
    if (hasFocus() && next && _focused == Handle::Low) {
        _focused = Handle::High;
        _changed(); // the value read out is the focused handle's
        return true;
    }
    if (hasFocus() && !next && _focused == Handle::High) {
        _focused = Handle::Low;
        _changed(); // the value read out is the focused handle's
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}
