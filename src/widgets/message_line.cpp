#include "widgets/message_line.h"

#include <QLayout>
#include <QTimer>

MessageLine::MessageLine(QWidget* dialog) : QLabel(dialog), _timer(new QTimer(this))
{
    setObjectName("messageLine");
    setWordWrap(true);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &MessageLine::_clear);
    hide();
}

MessageLine* MessageLine::of(QWidget* context)
{
    QWidget* window = context->window();
    // A main window's children include its dialogs: only a line of this window counts.
    for (MessageLine* line : window->findChildren<MessageLine*>()) {
        if (line->window() == window)
            return line;
    }
    return nullptr;
}

void MessageLine::present(const QString& text, Snackbar::Kind kind, int ms)
{
    _kind = kind;
    Snackbar::dress(this, text, kind);
    show();
    // The dialog grows to take the line rather than squeezing its content.
    QWidget* dialog = window();
    if (QLayout* layout = dialog->layout())
        layout->activate();
    const int wanted = std::max(dialog->sizeHint().height(),
                                dialog->hasHeightForWidth() ? dialog->heightForWidth(dialog->width()) : 0);
    if (dialog->height() < wanted)
        dialog->resize(dialog->width(), wanted);
    _timer->start(ms);
}

void MessageLine::_clear()
{
    clear();
    hide();
}
