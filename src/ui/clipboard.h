#pragma once

#include <QByteArray>
#include <QString>

// What the screens put on the system clipboard. A secret (a private key) is marked
// for clipboard managers not to keep, and taken off again after a while unless the
// user has copied something else meanwhile.
class Clipboard {
public:
    static constexpr int kSecretLifetimeMs = 30'000;

    static void putText(const QString& text);
    static void putSecret(const QString& secret);
    // PNG bytes, offered as an image and as "image/png".
    static void putPng(const QByteArray& png);

    // Tests shorten the time a secret stays.
    static void setSecretLifetime(int ms);
    static int secretLifetime();
};
