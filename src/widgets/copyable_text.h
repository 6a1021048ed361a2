#pragma once

#include <QFrame>
#include <QString>

// A value the user may need elsewhere (a profile ID, a private key): monospaced and
// selectable in a shaded box, with a copy button beside it that puts it on the
// clipboard and says so. A secret goes there as a secret (see Clipboard).
//
// Named parts: the box (the name the caller gives), copyableValue, copyButton.
class CopyableText : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Plain, Secret };

    CopyableText(const QString& text, QString copiedMessage, Kind kind, QWidget* parent);

private:
    void _copy();

    QString _text;
    QString _copiedMessage;
    Kind _kind;
};
