/*
 * A labelled line edit for an identity's name, which name() reads trimmed and check() refuses if
 * nothing is left of it.
 */
#include "widgets/identity_name_field.h"

#include <QLineEdit>

IdentityNameField::IdentityNameField(const QString& placeholder, QWidget* parent)
    : LabeledField(QStringLiteral("Identity Name"), {}, new QLineEdit, parent)
{
    input()->setObjectName("identityNameField");
    input()->setPlaceholderText(placeholder);
    // textEdited follows the user's edits but not setText, so filling the field from code leaves a
    // shown error standing.
    connect(input(), &QLineEdit::textEdited, this, [this] { setError({}); });
}

QString IdentityNameField::name() const
{
    return text().trimmed();
}

bool IdentityNameField::check()
{
    if (!name().isEmpty())
        return true;
    setError(QStringLiteral("Please enter a name"));
    input()->setFocus();
    return false;
}
