#pragma once

#include "widgets/snackbar.h"

#include <QLabel>

class QTimer;

// A dialog's own place for messages, a line above its buttons: what the window's
// snackbar would say, in the same colours, without covering the dialog's buttons.
// Hidden while it has nothing to say. Snackbar::showMessage finds it by itself.
//
// Named part: messageLine.
class MessageLine : public QLabel {
    Q_OBJECT
public:
    explicit MessageLine(QWidget* dialog);

    // The line of the window that holds `context`; null where that window has none.
    static MessageLine* of(QWidget* context);

    void present(const QString& text, Snackbar::Kind kind, int ms);
    Snackbar::Kind kind() const { return _kind; }

private:
    void _clear();

    Snackbar::Kind _kind = Snackbar::Kind::Info;
    QTimer* _timer;
};
