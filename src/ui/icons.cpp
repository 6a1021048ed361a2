#include "ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSize = 48; // drawn large, scaled down crisply

QIcon draw(const QColor& color, const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    paint(p);
    return QIcon(pixmap);
}

} // namespace

namespace Icons {

QIcon bell(bool active, const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        QPainterPath body;
        body.moveTo(12, 34);
        body.cubicTo(16, 30, 14, 14, 24, 12);
        body.cubicTo(34, 14, 32, 30, 36, 34);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(24, 8, 24, 12);
        p.drawArc(QRectF(20, 34, 8, 7), 180 * 16, 180 * 16);
        if (active) {
            p.drawArc(QRectF(4, 10, 12, 20), 110 * 16, 140 * 16);
            p.drawArc(QRectF(32, 10, 12, 20), -70 * 16, 140 * 16);
        } else {
            p.drawLine(8, 8, 40, 42);
        }
    });
}

QIcon sweep(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(34, 6, 22, 26);
        QPainterPath brush;
        brush.moveTo(14, 24);
        brush.lineTo(30, 30);
        brush.lineTo(24, 42);
        brush.lineTo(6, 36);
        brush.closeSubpath();
        p.drawPath(brush);
        p.drawLine(12, 38, 16, 31);
        p.drawLine(18, 40, 21, 33);
    });
}

QIcon plus(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(24, 10, 24, 38);
        p.drawLine(10, 24, 38, 24);
    });
}

} // namespace Icons
