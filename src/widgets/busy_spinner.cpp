#include "widgets/busy_spinner.h"

#include "ui/look.h"

#include <QPainter>

BusySpinner::BusySpinner(int diameter, QWidget* parent) : QWidget(parent), _diameter(diameter)
{
    setFixedSize(diameter, diameter);
    _turn.setInterval(40);
    connect(&_turn, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, _diameter / 10.0);
    p.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.drawArc(ring, -_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    _turn.start();
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    _turn.stop();
    QWidget::hideEvent(event);
}
