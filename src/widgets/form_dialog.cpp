#include "widgets/form_dialog.h"

#include "widgets/message_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

FormDialog::FormDialog(const QString& title, QWidget* parent, Buttons buttons)
    : QDialog(parent), _centred(buttons == Buttons::Centred)
{
    setWindowTitle(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inner = new QWidget(scroll);
    _inner->setObjectName("dialogContent");
    _content = new QVBoxLayout(_inner);
    _content->setContentsMargins(24, 20, 24, 8);
    _content->setSpacing(10);
    scroll->setWidget(_inner);

    _message = new MessageLine(this);
    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(24, 8, 24, 0);
    messageRow->addWidget(_message);

    _buttons = new QHBoxLayout;
    _buttons->setContentsMargins(24, 8, 24, 16);
    _buttons->addStretch(1);
    if (_centred)
        _buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addLayout(messageRow);
    column->addLayout(_buttons);
}

QPushButton* FormDialog::addButton(const QString& text, const char* role, const QString& objectName)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setProperty("role", role);
    // A centred row keeps its closing stretch last.
    _buttons->insertWidget(_centred ? _buttons->count() - 1 : _buttons->count(), button);
    return button;
}

// The whole content without scrolling, as far as the screen allows: as tall as the
// content is at the width the dialog will have, wrapped lines included.
QSize FormDialog::sizeHint() const
{
    const QSize inner = _inner->sizeHint();
    const QSize buttons = _buttons->sizeHint();
    const int width = std::max({inner.width(), buttons.width(), minimumWidth() - 4});
    QLayout* content = _inner->layout();
    const int height = content->hasHeightForWidth() ? std::max(inner.height(), content->totalHeightForWidth(width))
                                                    : inner.height();
    QSize wanted(width + 4, height + buttons.height() + 4);
    if (!_message->isHidden())
        wanted.rheight() += _message->heightForWidth(std::max(this->width(), wanted.width()) - 48) + 8;
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableSize() * 0.9);
    return wanted;
}

// Opens at its own size hint: the message line wraps, and Qt would otherwise size the
// window from the scroll area's capped hint.
void FormDialog::setVisible(bool visible)
{
    if (visible && !isVisible() && !testAttribute(Qt::WA_Resized))
        resize(sizeHint());
    QDialog::setVisible(visible);
}

QLabel* FormDialog::addText(const QString& text, const char* role, const QString& objectName)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setProperty("role", role);
    label->setWordWrap(true);
    _content->addWidget(label);
    return label;
}
