/*
 * Shows a warning text with an optional button that runs a stored callback. The banner starts
 * hidden; showWarning fills and shows it, and clear empties and hides it again.
 */
#include "widgets/warning_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

WarningBanner::WarningBanner(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    _text = new QLabel(this);
    _text->setObjectName("warningText");
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_text, 1);
    _action = new QPushButton(this);
    _action->setObjectName("warningAction");
    _action->hide();
    layout->addWidget(_action, 0, Qt::AlignVCenter);
    connect(_action, &QPushButton::clicked, this, [this] {
        // A label can come without a callback, and calling an empty std::function throws.
        if (_onAction)
            _onAction();
    });
    hide();
}

void WarningBanner::showWarning(const QString& text, const QString& actionLabel, std::function<void()> onAction)
{
    _text->setText(text);
    _onAction = std::move(onAction);
    _action->setText(actionLabel);
    // setActionEnabled may have left the button disabled during an earlier warning.
    _action->setEnabled(true);
    _action->setVisible(!actionLabel.isEmpty());
    show();
}

void WarningBanner::clear()
{
    _text->clear();
    // Releases whatever the callback captured now, not at the next warning.
    _onAction = {};
    _action->hide();
    hide();
}

QString WarningBanner::text() const
{
    return _text->text();
}

void WarningBanner::setActionEnabled(bool enabled)
{
    _action->setEnabled(enabled);
}
