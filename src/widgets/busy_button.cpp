#include "widgets/busy_button.h"

#include "widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kIconSize = 16;
}

// The icon and text are child labels rather than the button's own, so the spinner can
// take the icon's place without the button changing size.
BusyButton::BusyButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(parent)
    , _icon(new QLabel(this))
    , _spinner(new BusySpinner(kIconSize, this))
    , _text(new QLabel(text, this))
{
    setAccessibleName(text);
    _icon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    _icon->setFixedSize(kIconSize, kIconSize);
    _spinner->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 14, 0);
    row->setSpacing(6);
    for (QWidget* part : {static_cast<QWidget*>(_icon), static_cast<QWidget*>(_spinner), static_cast<QWidget*>(_text)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part);
    }
}

void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    _icon->setVisible(!busy);
    _spinner->setVisible(busy);
    setEnabled(!busy);
}

QString BusyButton::label() const
{
    return _text->text();
}

QSize BusyButton::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    return {content.width(), std::max(content.height(), QPushButton::sizeHint().height())};
}
