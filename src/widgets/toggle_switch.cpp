/*
 * Paints a checkable button as a track with a knob. Clicks, the space bar and the checked state
 * are QAbstractButton's work; only the look is made here.
 */
#include "widgets/toggle_switch.h"

#include "ui/look.h"
#include "widgets/accessible_factory.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    AccessibleFactory::install();
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Inside the constructor this calls ToggleSwitch's own sizeHint, even for a subclass that
    // overrides it.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    QColor on = Look::kSeed;
    QColor off(0xB8, 0xC1, 0xCC);
    if (!isEnabled()) {
        on = on.lighter(160);
        off = off.lighter(115);
    }
    p.setPen(hasFocus() ? QPen(QColor(0x0D, 0x3C, 0x85), 1.5) : Qt::NoPen);
    p.setBrush(isChecked() ? on : off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = height() - 4;
    // At 44 by 24 the knob is 20 wide and sits at x = 2 when off and x = 22 when on, 2 pixels from
    // either end.
    const qreal x = isChecked() ? width() - knob - 2 : 2;
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(isEnabled() ? Qt::white : QColor(0xF1, 0xF3, 0xF6));
    p.drawEllipse(QRectF(x, 2, knob, knob));
}
