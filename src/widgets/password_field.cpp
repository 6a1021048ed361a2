#include "widgets/password_field.h"

#include "ui/icons.h"
#include "ui/look.h"

#include <QAction>

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // Text hidden from view should not be dragged or copied out of the field either.
    setContextMenuPolicy(Qt::NoContextMenu);
    _reveal = addAction(Icons::eye(Look::kNeutral), QLineEdit::TrailingPosition);
    _reveal->setObjectName("revealAction");
    connect(_reveal, &QAction::triggered, this, [this] { setRevealed(!isRevealed()); });
    setRevealed(false);
}

void PasswordField::setRevealed(bool revealed)
{
    const bool changed = revealed != isRevealed();
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    _reveal->setIcon(revealed ? Icons::eyeOff(Look::kNeutral) : Icons::eye(Look::kNeutral));
    _reveal->setToolTip(revealed ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    _reveal->setText(_reveal->toolTip()); // the icon button's accessible name
    if (changed)
        emit revealChanged(revealed);
}
