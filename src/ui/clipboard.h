#pragma once

#include <QByteArray>
#include <QString>

// What the screens put on the system clipboard. A secret (a private key, as text or
// as the image of its QR code) is marked for clipboard managers not to keep, and taken
// off again after a while, or when the application quits, unless the user has copied
// something else meanwhile.
class Clipboard {
public:
    enum class Kind { Plain, Secret };

    static constexpr int kSecretLifetimeMs = 30'000;

    static void putText(const QString& text, Kind kind = Kind::Plain);
    // PNG bytes, offered as an image and as "image/png".
    static void putPng(const QByteArray& png, Kind kind = Kind::Plain);

    // What the snackbar says once `what` ("Private key") is on the clipboard; for a
    // secret, when it goes again.
    static QString copiedMessage(const QString& what, Kind kind);

    // Tests shorten the time a secret stays.
    static void setSecretLifetime(int ms);
    static int secretLifetime();
};
