#include "widgets/disclosure_button.h"

#include "ui/icons.h"
#include "ui/look.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTransform>

namespace {
constexpr int kChevronSize = 18;
}

// The title and chevron are child labels the mouse passes through, so the whole row is
// the button; the button's own text stays empty so nothing is drawn twice.
DisclosureButton::DisclosureButton(const QString& title, QWidget* parent)
    : QToolButton(parent), _title(new QLabel(title, this)), _chevron(new QLabel(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _chevron->setFixedSize(kChevronSize, kChevronSize);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(_title, 1);
    row->addWidget(_chevron);
    for (QLabel* part : {_title, _chevron})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QToolButton::toggled, this, &DisclosureButton::_showChevron);
    _showChevron(false);
}

QSize DisclosureButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize DisclosureButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// Space comes with every button; a header is opened with Enter as well.
void DisclosureButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void DisclosureButton::_showChevron(bool open)
{
    const QPixmap right = Icons::chevronRight(Look::kNeutral).pixmap(kChevronSize, kChevronSize);
    _chevron->setPixmap(right.transformed(QTransform().rotate(open ? -90 : 90)));
}
