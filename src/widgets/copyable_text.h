#pragma once

#include "ui/clipboard.h"

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// A value the user may need elsewhere (a profile ID, a private key): monospaced in a
// shaded box, with a copy button beside it that puts it on the clipboard and says so.
// A secret goes there as a secret (see Clipboard) and never into what assistive
// technology reads: the box names what it holds, not the value.
//
// Named parts: the box (the name the caller gives), copyableValue, copyButton.
class CopyableText : public QFrame {
    Q_OBJECT
public:
    using Kind = Clipboard::Kind;

    struct Labels {
        QString name;     // what the value is ("Private key (WIF)")
        QString copyName; // what the copy button does ("Copy private key")
        QString copied;   // what the message says was copied ("Private key")
    };

    CopyableText(const QString& text, const Labels& labels, Kind kind, QWidget* parent);

    // Nothing to copy while the text is empty.
    void setText(const QString& text);

private:
    void _copy();

    QLabel* _value;
    QPushButton* _copyButton;
    QString _text;
    QString _copied;
    Kind _kind;
};
