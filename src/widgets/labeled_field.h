#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A text field with its label above and, below it, a grey caption (if any) that a red
// message replaces while the field's value is refused.
//
// Named parts: the field (the name the caller gives), fieldInput, fieldCaption,
// fieldError.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    // Takes `input` (a QLineEdit, or a PasswordField).
    LabeledField(const QString& label, const QString& caption, QLineEdit* input, QWidget* parent = nullptr);

    QLineEdit* input() const { return _input; }
    QString text() const;
    // An empty message clears the error.
    void setError(const QString& message);
    QString error() const;

private:
    QLineEdit* _input;
    QLabel* _caption;
    QLabel* _error;
};
