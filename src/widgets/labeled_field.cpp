/*
 * Stacks a title, an input, a caption and an error line in one column and switches between the
 * last two. The input is reparented to this widget, which then owns it. The error label's text
 * holds the current error: setError writes it and error() reads it back.
 */
#include "widgets/labeled_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

LabeledField::LabeledField(const QString& label, const QString& caption, QLineEdit* input, QWidget* parent)
    : QWidget(parent), _input(input)
{
    auto* title = new QLabel(label, this);
    title->setProperty("role", "fieldLabel");
    _input->setParent(this);
    _input->setObjectName("fieldInput");
    _input->setAccessibleName(label);
    _input->setAccessibleDescription(caption);
    title->setBuddy(_input);
    _caption = new QLabel(caption, this);
    _caption->setObjectName("fieldCaption");
    _caption->setProperty("role", "caption");
    _caption->setVisible(!caption.isEmpty());
    _error = new QLabel(this);
    _error->setObjectName("fieldError");
    _error->setProperty("role", "fieldError");
    _error->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(title);
    column->addWidget(_input);
    column->addWidget(_caption);
    column->addWidget(_error);
}

QString LabeledField::text() const
{
    return _input->text();
}

void LabeledField::setError(const QString& message)
{
    _error->setText(message);
    _error->setVisible(!message.isEmpty());
    // The caption label keeps its text while hidden, so clearing the error brings it back, and a
    // field built without a caption still shows none.
    _caption->setVisible(message.isEmpty() && !_caption->text().isEmpty());
    _input->setProperty("invalid", !message.isEmpty());
    _input->style()->polish(_input);
}

QString LabeledField::error() const
{
    return _error->text();
}
