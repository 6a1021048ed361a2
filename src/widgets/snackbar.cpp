/*
 * Shows short messages in a bar at the bottom of a window, or hands them to a MessageLine where
 * the context has one. showMessage picks the place; present then dresses the bar, places it, shows
 * it and starts the timer that hides it. An event filter on the window keeps the visible bar in
 * place when the window is resized.
 */
#include "widgets/snackbar.h"

#include "widgets/message_line.h"

#include <QEvent>
#include <QStyle>
#include <QTimer>

namespace {

const char* kindName(Snackbar::Kind kind)
{
    // Without a default case a compiler can warn when a new Kind is missing here.
    switch (kind) {
    case Snackbar::Kind::Success:
        return "success";
    case Snackbar::Kind::Warning:
        return "warning";
    case Snackbar::Kind::Error:
        return "error";
    case Snackbar::Kind::Info:
        break;
    }
    return "info";
}

} // namespace

Snackbar::Snackbar(QWidget* window) : QLabel(window), _timer(new QTimer(this))
{
    setObjectName("snackbar");
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

Snackbar* Snackbar::of(QWidget* context)
{
    QWidget* window = context->window();
    // Direct children only: a dialog owned by this window can have a snackbar of its own, which a
    // deeper search would find.
    if (auto* existing = window->findChild<Snackbar*>("snackbar", Qt::FindDirectChildrenOnly))
        return existing;
    return new Snackbar(window);
}

// Over a small dialog the bar would cover its buttons: a dialog with a line of its own
// says it there.
void Snackbar::showMessage(QWidget* context, const QString& text, Kind kind, int ms)
{
    if (MessageLine* line = MessageLine::of(context)) {
        line->present(text, kind, ms);
        return;
    }
    of(context)->present(text, kind, ms);
}

void Snackbar::dress(QLabel* label, const QString& text, Kind kind)
{
    label->setText(text);
    label->setProperty("kind", kindName(kind));
    // Qt does not apply property selectors of a style sheet again when the property changes;
    // unpolish and polish make it do so.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void Snackbar::present(const QString& text, Kind kind, int ms)
{
    _kind = kind;
    dress(this, text, kind);
    place();
    show();
    raise();
    // Starting a running timer begins its interval anew, so a replacing message gets its full
    // time.
    _timer->start(ms);
}

void Snackbar::setRightInset(int pixels)
{
    _rightInset = pixels;
    if (isVisible())
        place();
}

// Centred in the room the window leaves it, as tall as its wrapped text.
void Snackbar::place()
{
    const QWidget* window = parentWidget();
    const int margin = 16;
    const int room = window->width() - 2 * margin - _rightInset;
    // Width comes first, since the height follows from it. A window 1000 wide with no inset has
    // room 968: the bar is 640 wide at x = 16 + 164 = 180. With a window of 100 the room is 68,
    // the bar stays 120 wide and starts at the margin.
    setFixedWidth(std::clamp(room, 120, 640));
    setFixedHeight(heightForWidth(width()));
    move(margin + std::max(0, (room - width()) / 2), window->height() - height() - margin);
}

bool Snackbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}
