#pragma once

#include <QLineEdit>

class QAction;

// A password entry that hides its text behind "•" until the user presses the eye at
// its end, and hides it again on the next press.
//
// Named parts: the field (the name the caller gives), revealAction.
class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordField(QWidget* parent = nullptr);

    bool isRevealed() const { return echoMode() == QLineEdit::Normal; }
    void setRevealed(bool revealed);

signals:
    void revealChanged(bool revealed);

private:
    QAction* _reveal;
};
