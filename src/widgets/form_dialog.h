#pragma once

#include <QDialog>

class MessageLine;
class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The frame the identity dialogs share: a column of content, scrolling when the
// window is short, a line for messages (hidden while empty) and a row of buttons under it.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    enum class Buttons { AtEnd, Centred };

    FormDialog(const QString& title, QWidget* parent, Buttons buttons = Buttons::AtEnd);

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    QVBoxLayout* content() const { return _content; }
    // `role`: primary, secondary or destructive (the look styles each).
    QPushButton* addButton(const QString& text, const char* role, const QString& objectName);
    QLabel* addText(const QString& text, const char* role, const QString& objectName = {});

private:
    bool _centred;
    QWidget* _inner;
    QVBoxLayout* _content;
    MessageLine* _message;
    QBoxLayout* _buttons;
};
