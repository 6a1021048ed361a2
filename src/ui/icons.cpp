/*
 * Draws the program's line icons with QPainter at run time. A drawing function passes a lambda to
 * draw(), which prepares a transparent 48 by 48 pixmap and a round-ended pen in the wanted colour,
 * runs the lambda once and wraps the pixmap in a QIcon. Helpers for arrows, busts, the eye and
 * clipping are shared so that related icons match. application() loads ready-made pictures
 * instead, and putBeforeText() re-renders an existing icon with room on its right. Nothing is kept
 * between calls, so a new colour means a new call, and the pixmaps need a running QGuiApplication.
 */
#include "ui/icons.h"

#include <QAbstractButton>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <cmath>
#include <functional>

namespace {

// The icons' coordinates are plain numbers on this 48-unit grid, so changing the value crops or
// pads them and does not scale them. Shown at 24 px, the 4-unit pen comes out 2 px wide.
constexpr int kSize = 48; // drawn large, scaled down crisply

// The lambda runs before this returns, so it may capture its caller's parameters by reference. It
// starts with no brush: closed shapes stay outlines unless it sets a brush or fills them itself.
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

// Chevron at `tip` pointing along `dir`; shared by straight and curved arrows.
void arrowHead(QPainter& p, QPointF tip, QPointF dir, qreal size)
{
    // Scales the direction to `size`, whatever its length; it must not be zero, as it is divided
    // by that length. `n` is `d` turned a quarter, so both barbs stand at 45 degrees to the shaft.
    // For download's arrow, tip (24, 30) and direction (0, 22) with size 9 give d = (0, 9), n =
    // (-9, 0) and barb ends (15, 21) and (33, 21).
    const QPointF d = dir / std::hypot(dir.x(), dir.y()) * size;
    const QPointF n(-d.y(), d.x());
    p.drawPolyline(QPolygonF({tip - d + n, tip, tip - d - n}));
}

void arrow(QPainter& p, QPointF tail, QPointF tip, qreal head = 9)
{
    p.drawLine(tail, tip);
    arrowHead(p, tip, tip - tail, head);
}

// Angles in degrees, counter-clockwise as in QPainter::drawArc; the head follows the
// direction of travel so the same helper serves either turning sense.
void arcArrow(QPainter& p, QPointF centre, qreal radius, qreal startDeg, qreal spanDeg)
{
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
              qRound(startDeg * 16), qRound(spanDeg * 16));
    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    // Screen y grows downward, hence the minus before the sine. `dir` is the counter-clockwise
    // tangent at the end angle and is negated for a clockwise span. The first arrow of sync ends
    // at 20 + 140 = 160 degrees, so its tip lies near (9.9, 18.9) and its head points down and
    // slightly left.
    const QPointF tip = centre + QPointF(std::cos(end), -std::sin(end)) * radius;
    const QPointF dir(-std::sin(end), -std::cos(end));
    arrowHead(p, tip, spanDeg < 0 ? -dir : dir, 7);
}

// Head and shoulders scaled from the head radius, so single and paired figures match.
QRectF shoulderRect(QPointF headCentre, qreal r)
{
    // The rectangle bounds a whole ellipse, of which bust() draws just the upper half. For person,
    // head centre (24, 15) and r = 8 give x 8, y 28, width 32 and height 26, so the shoulders run
    // from y 28 down to 41. The 5 units below the head leave 1 unit clear between the two 4-unit
    // strokes.
    return QRectF(headCentre.x() - 2 * r, headCentre.y() + r + 5, 4 * r, 3.25 * r);
}

void bust(QPainter& p, QPointF headCentre, qreal r)
{
    p.drawEllipse(headCentre, r, r);
    p.drawArc(shoulderRect(headCentre, r), 0, 180 * 16);
}

QPainterPath bustSilhouette(QPointF headCentre, qreal r, qreal margin)
{
    QPainterPath path;
    // The grown head and shoulder ellipses can overlap; under the default odd-even rule the
    // overlap would count as outside and let the hidden figure show through.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(headCentre, r + margin, r + margin);
    path.addEllipse(shoulderRect(headCentre, r).adjusted(-margin, -margin, margin, margin));
    return path;
}

// Leaves a gap where one outline passes behind another, so overlaps stay legible when small.
void clipAway(QPainter& p, const QPainterPath& hidden)
{
    QPainterPath canvas;
    canvas.addRect(0, 0, kSize, kSize);
    // The clip stays on for whatever is drawn next, so callers draw the rear shape, call
    // setClipping(false), and then draw the front one.
    p.setClipPath(canvas.subtracted(hidden));
}

void eyeOutline(QPainter& p)
{
    QPainterPath lid;
    lid.moveTo(4, 24);
    lid.quadTo(24, 2, 44, 24);
    lid.quadTo(24, 46, 4, 24);
    p.drawPath(lid);
    p.drawEllipse(QPointF(24, 24), 6, 6);
}

} // namespace

namespace Icons {

QIcon application()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = QStringLiteral(":/icons/quorix-miner-%1.png").arg(size);
        // Sizes without a resource are skipped; with none at all the result is a null icon.
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    return icon;
}

void putBeforeText(QAbstractButton* button, const QIcon& icon, int side)
{
    constexpr int kGap = 6;
    constexpr qreal kScale = 2.0; // sharp on a high-density screen too
    // With side 16 this is 44 by 32 device pixels, which the ratio of 2 turns into 22 by 16
    // logical ones. The ratio is set before the painter opens, so that the icon's 16 by 16
    // rectangle is in logical units and the last 6 stay transparent.
    QPixmap padded(QSize(side + kGap, side) * kScale);
    padded.fill(Qt::transparent);
    padded.setDevicePixelRatio(kScale);
    {
        QPainter p(&padded);
        icon.paint(&p, QRect(0, 0, side, side));
    }
    button->setIcon(QIcon(padded));
    // The icon size includes the gap; at plain `side` the padded picture would be shrunk to fit,
    // and the gap with it.
    button->setIconSize(QSize(side + kGap, side));
}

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
        // Runs clockwise from 200 degrees to -110, leaving a 50-degree gap at the lower left. The
        // head is placed by hand near the arc's start, so it points against the drawing direction.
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
        // Starts on the lens's rim: centre 20 plus 11 times cos 45 is about 27.8.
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
        arrow(p, {24, 8}, {24, 30});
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
        bust(p, {24, 15}, 8);
    });
}

// Two interlocked rounded links, tilted: an identity known only by its profile ID.
QIcon link(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // Translating first makes the rotation turn about the canvas centre, so the links can be
        // laid out flat around (0, 0).
        p.translate(24, 24);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-20, -7, 22, 14), 7, 7);
        p.drawRoundedRect(QRectF(-2, -7, 22, 14), 7, 7);
    });
}

QIcon people(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // Placed so only the back figure's shoulders pass behind; a clipped head reads as noise.
        const QPointF front(17, 19);
        const qreal r = 6;
        // The margin of 4 less half the front pen leaves 2 clear units. The silhouette reaches 10
        // units from the front head's centre and the back head needs 7 with its pen; the centres
        // are about 17.1 apart, so bringing the figures closer or enlarging either one cuts into
        // the back head.
        clipAway(p, bustSilhouette(front, r, 4));
        bust(p, {33, 13}, 5);
        p.setClipping(false);
        bust(p, front, r);
    });
}

QIcon lock(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        QPainterPath shackle;
        shackle.moveTo(16, 22);
        shackle.lineTo(16, 16);
        shackle.arcTo(QRectF(16, 8, 16, 16), 180, -180);
        shackle.lineTo(32, 22);
        p.drawPath(shackle);
        p.drawRoundedRect(QRectF(10, 22, 28, 20), 3, 3);
        p.drawLine(24, 30, 24, 34);
    });
}

QIcon fingerprint(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // Nested loops whose legs stop at uneven heights, like ridges, so it is not read as
        // a target or a signal symbol.
        const auto ridge = [&](qreal r, qreal leftEnd, qreal rightEnd) {
            QPainterPath path;
            path.moveTo(24 - r, leftEnd);
            // arcTo first draws a line from the current point to the arc's start, which makes the
            // left leg.
            path.arcTo(QRectF(24 - r, 24 - r, 2 * r, 2 * r), 180, -180);
            path.lineTo(24 + r, rightEnd);
            p.drawPath(path);
        };
        ridge(18, 32, 28);
        ridge(11, 42, 38);
        ridge(4, 40, 42);
    });
}

QIcon password(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawEllipse(QPointF(14, 24), 8, 8);
        p.drawLine(22, 24, 42, 24);
        p.drawLine(35, 24, 35, 31);
        p.drawLine(42, 24, 42, 31);
    });
}

QIcon shield(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        QPainterPath outline;
        outline.moveTo(24, 6);
        outline.lineTo(39, 12);
        outline.lineTo(39, 22);
        outline.cubicTo(39, 32, 32, 39, 24, 42);
        outline.cubicTo(16, 39, 9, 32, 9, 22);
        outline.lineTo(9, 12);
        outline.closeSubpath();
        p.drawPath(outline);
    });
}

// Two half-circle arrows chasing each other, unlike refresh's single loop.
QIcon sync(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // Each span of 140 degrees leaves 40 before the other arrow's tail.
        arcArrow(p, {24, 24}, 15, 20, 140);
        arcArrow(p, {24, 24}, 15, 200, 140);
    });
}

QIcon edit(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.translate(24, 24);
        p.rotate(-45);
        // Laid out flat with the point at the left; the turn by -45 degrees brings it to the lower
        // left.
        p.drawPolygon(QPolygonF({{-19, 0}, {-12, -5}, {16, -5}, {16, 5}, {-12, 5}}));
        p.drawLine(QPointF(9, -5), QPointF(9, 5));
    });
}

QIcon checkCircle(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawEllipse(QPointF(24, 24), 18, 18);
        p.drawPolyline(QPolygonF({{16, 24}, {22, 30}, {32, 19}}));
    });
}

QIcon qrCode(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // Every edge lies on an even coordinate so the 24 px rendering stays pixel-sharp.
        for (const QPointF corner : {QPointF(6, 6), QPointF(28, 6), QPointF(6, 28)}) {
            p.drawRect(QRectF(corner, QSizeF(14, 14)));
            p.fillRect(QRectF(corner + QPointF(4, 4), QSizeF(6, 6)), color);
        }
        for (const QPointF module : {QPointF(26, 26), QPointF(38, 26), QPointF(32, 32),
                                     QPointF(26, 38), QPointF(38, 38)})
            p.fillRect(QRectF(module, QSizeF(6, 6)), color);
    });
}

QIcon deleteOutline(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(8, 13, 40, 13);
        p.drawPolyline(QPolygonF({{18, 13}, {18, 7}, {30, 7}, {30, 13}}));
        p.drawPolyline(QPolygonF({{12, 13}, {14, 41}, {34, 41}, {36, 13}}));
        p.drawLine(21, 20, 21, 34);
        p.drawLine(27, 20, 27, 34);
    });
}

QIcon upload(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        arrow(p, {24, 30}, {24, 8});
        p.drawLine(10, 38, 38, 38);
    });
}

QIcon fileUpload(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawPolygon(QPolygonF({{11, 6}, {28, 6}, {37, 15}, {37, 42}, {11, 42}}));
        p.drawPolyline(QPolygonF({{28, 6}, {28, 15}, {37, 15}}));
        arrow(p, {24, 36}, {24, 21}, 6);
    });
}

QIcon copy(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        const QRectF front(18, 16, 22, 26);
        QPainterPath hidden;
        // The margin of 5 less half the pen width leaves a 3-unit gap round the front sheet.
        hidden.addRect(front.adjusted(-5, -5, 5, 5));
        clipAway(p, hidden);
        p.drawRoundedRect(QRectF(8, 6, 22, 26), 4, 4);
        p.setClipping(false);
        p.drawRoundedRect(front, 4, 4);
    });
}

QIcon close(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(12, 12, 36, 36);
        p.drawLine(36, 12, 12, 36);
    });
}

QIcon eye(const QColor& color)
{
    return draw(color, [&](QPainter& p) { eyeOutline(p); });
}

QIcon eyeOff(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        eyeOutline(p);
        // Erase a margin around the stroke so it reads as crossing over the eye.
        const QPen pen = p.pen();
        // Clear wipes pixels to transparent whatever the pen colour. The 12-unit stroke leaves 4
        // units clear on each side of the 4-unit line, which needs SourceOver and the saved pen
        // back or it would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 40, 40);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(pen);
        p.drawLine(8, 8, 40, 40);
    });
}

QIcon settings(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        // A cog: eight teeth around a ring, a hole in the middle.
        p.save();
        p.translate(24, 24);
        for (int tooth = 0; tooth < 8; ++tooth) {
            p.drawLine(QPointF(0, -13), QPointF(0, -18));
            p.rotate(45);
        }
        // Eight turns of 45 degrees undo the rotation but not the translation, so the rings need
        // the saved state back.
        p.restore();
        p.drawEllipse(QPointF(24, 24), 12, 12);
        p.drawEllipse(QPointF(24, 24), 5, 5);
    });
}

QIcon save(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        QPainterPath disk;
        disk.moveTo(9, 9);
        disk.lineTo(33, 9);
        disk.lineTo(39, 15);
        disk.lineTo(39, 39);
        disk.lineTo(9, 39);
        disk.closeSubpath();
        p.drawPath(disk);
        p.drawRect(QRectF(16, 9, 14, 9));
        p.drawRect(QRectF(15, 27, 18, 12));
    });
}

QIcon chevronRight(const QColor& color)
{
    return draw(color, [&](QPainter& p) {
        p.drawLine(19, 12, 31, 24);
        p.drawLine(31, 24, 19, 36);
    });
}

} // namespace Icons
