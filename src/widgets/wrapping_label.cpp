/*
 * Measures and draws the label's text itself instead of leaving it to QLabel, which keeps the
 * text, margins and palette. Measuring and drawing share one set of flags, so the height a layout
 * is told matches the lines painted.
 */
#include "widgets/wrapping_label.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include <climits>

namespace {
constexpr int kFlags = Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // At least 1, so a width smaller than the margins still gives a usable rectangle.
    const int inner = std::max(1, width - m.left() - m.right());
    return fontMetrics().boundingRect(QRect(0, 0, inner, INT_MAX), kFlags, text()).height() + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The extra pixel keeps a short text from wrapping at its own width. A text 700 pixels wide
    // asks for 480 and the height of its wrapped lines.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 1, 480);
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    const int width = fontMetrics().averageCharWidth() * 8;
    return {width, fontMetrics().height()};
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), kFlags, text());
}

void WrappingLabel::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once, so the menu must outlive this method; it deletes itself when it
    // closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy"), this, [this] { QApplication::clipboard()->setText(text()); });
    menu->popup(event->globalPos());
}
