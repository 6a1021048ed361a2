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

QIcon history(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawArc(QRectF(8, 8, 32, 32), 200 * 16, -310 * 16); // a clock face turned back
        p.drawLine(QPointF(7, 18), QPointF(10, 25));
        p.drawLine(QPointF(10, 25), QPointF(16, 21));
        p.drawLine(24, 16, 24, 25);
        p.drawLine(24, 25, 30, 29);
    });
}

QIcon refresh(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawArc(QRectF(10, 10, 28, 28), 60 * 16, 290 * 16);
        p.drawLine(QPointF(31, 8), QPointF(32, 15));
        p.drawLine(QPointF(32, 15), QPointF(25, 16));
    });
}

QIcon search(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawEllipse(QRectF(9, 9, 22, 22));
        p.drawLine(28, 28, 39, 39);
    });
}

QIcon send(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        QPainterPath plane;
        plane.moveTo(8, 10);
        plane.lineTo(40, 24);
        plane.lineTo(8, 38);
        plane.lineTo(13, 24);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(13, 24, 26, 24);
    });
}

QIcon play(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.setBrush(color);
        p.drawPolygon(QPolygonF({{16, 11}, {16, 37}, {37, 24}}));
    });
}

QIcon download(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(24, 8, 24, 30);
        p.drawLine(15, 21, 24, 30);
        p.drawLine(33, 21, 24, 30);
        p.drawLine(10, 38, 38, 38);
    });
}

QIcon back(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(10, 24, 38, 24);
        p.drawLine(10, 24, 21, 13);
        p.drawLine(10, 24, 21, 35);
    });
}

QIcon person(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawEllipse(QRectF(16, 7, 16, 16));
        p.drawArc(QRectF(8, 28, 32, 26), 0, 180 * 16);
    });
}

// Two interlocked rounded links, tilted: an identity known only by its profile ID.
QIcon link(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.translate(24, 24);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-20, -7, 22, 14), 7, 7);
        p.drawRoundedRect(QRectF(-2, -7, 22, 14), 7, 7);
    });
}

} // namespace Icons
