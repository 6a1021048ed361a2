#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The platform's credential vault (Secret Service, Credential Manager, Keychain) for
// secrets kept under text keys. A locked vault may wait for an unlock prompt that never
// comes, so every call is bounded and a timeout fails with a clear message. A vault that
// cannot answer (locked, a dismissed prompt, no answer in time) is a failure, never "no
// entry": nothing may be made anew in place of an entry that was only out of reach.
class SecureStore {
public:
    static constexpr auto kDefaultTimeout = std::chrono::seconds(5);

    // The miner's own entries (service "net.quorix.miner"), unless another store was
    // put in its place (tests use a service name of their own).
    static SecureStore& instance();
    static void setInstance(SecureStore* replacement);
    explicit SecureStore(QString service,
                         std::chrono::milliseconds timeout = kDefaultTimeout);
    virtual ~SecureStore() = default;

    // None when the vault answered that there is no entry under the key.
    // Virtual so that tests can stand in a vault that fails.
    virtual QCoro::Task<std::optional<QString>> read(QString key);
    virtual QCoro::Task<void> write(QString key, QString value);
    // Removing an absent entry is not an error; an entry the vault still holds after the
    // removal is.
    virtual QCoro::Task<void> remove(QString key);

    const QString& service() const { return _service; }

    // What a user is told when the vault fails: the backend's own words ("Cannot
    // autolaunch D-Bus without X11 $DISPLAY") go to the log instead.
    static QString unreachableMessage();

private:
    // The keychain library also says "no entry" for one it could not reach (on Linux, an
    // entry of a locked collection once the unlock prompt is dismissed or cannot show): the
    // vault itself is asked, without a prompt, and anything short of a clear "none held"
    // fails as a vault that could not be read. One implementation per platform.
    QCoro::Task<void> _confirmAbsent(QString key);

    QString _service;
    std::chrono::milliseconds _timeout;
};
