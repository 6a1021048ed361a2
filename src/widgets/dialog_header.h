#pragma once

#include <QWidget>

class QDialog;

// The top of a dialog that shows rather than asks: its bold title, cut with an
// ellipsis when long, a close button at the right, and a divider under both.
//
// Named parts: dialogHeaderTitle, closeButton.
class DialogHeader : public QWidget {
    Q_OBJECT
public:
    // The close button rejects `dialog`.
    DialogHeader(const QString& title, QDialog* dialog);
};
