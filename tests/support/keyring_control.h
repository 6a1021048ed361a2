#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The test's own Secret Service keyring (tests/support/with-own-keyring), driven as its
// user and the desktop would drive it: locked, unlocked with its password, asked for
// through the keyring's own prompt on the test display, or stopped. Each step answers
// whether it worked.
class KeyringControl {
public:
    // The collection the keychain library stores into.
    static QString defaultCollection();
    static bool lock();
    static bool unlock();
    static std::optional<bool> isLocked();

    // From now on the keyring shows its unlock prompt on the test display.
    static bool promptOnDisplay();
    // Whether the prompt shows now.
    static bool promptShown();
    // Waits for the prompt, then presses Escape, or types the keyring's password; then
    // waits for the prompt to go.
    static bool dismissPrompt();
    static bool answerPrompt();

    // The daemon stops answering (SIGSTOP), and goes on (SIGCONT).
    static bool stop();
    static bool resume();

    // The secret of the keychain item of `service` and `key` as the keyring's own client
    // reads it; none when there is no such item.
    static std::optional<QByteArray> secret(const QString& service, const QString& key);
};
