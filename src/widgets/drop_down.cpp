/*
 * Lets the stock combo box paint itself, then draws a chevron on top.
 */
#include "widgets/drop_down.h"

#include <QPainter>

void DropDown::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text),
                        1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A 120 by 30 box gives (105, 15), with the chevron's tip at (105, 17).
    const QPointF middle(width() - 15.0, height() / 2.0);
    painter.drawPolyline(QPolygonF({middle + QPointF(-4, -2), middle + QPointF(0, 2), middle + QPointF(4, -2)}));
}
