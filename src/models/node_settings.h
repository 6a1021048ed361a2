#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// How to reach the node and how much of the machine to mine with. Read afresh from
// the preferences (and the password from the secure store) whenever it is needed, so
// a saved change takes effect with the next request.
struct NodeSettings {
    static constexpr const char* kDefaultHost = "node.quorix.net";

    QString host = QString::fromLatin1(kDefaultHost);
    int port = 443;
    QString username;
    QString password;
    bool useSsl = true;
    int cpuCores = 1;
    bool autoStartJobs = false;
    bool keepAwakeWhileMining = false;
    // Set by load when the system keyring could not be read: the password is missing
    // (not empty), and saving without typing one keeps the stored one.
    bool passwordUnreadable = false;

    // Never fails: a store that cannot be read is logged and the defaults are used; a
    // keyring that cannot be read loses only the password.
    static QCoro::Task<NodeSettings> load();
    // Logs and rethrows a failure so the caller can report it. PreferencesStore::NotWritten
    // when the preferences' write failed: the settings are then kept in memory (and the
    // password in the keyring) and go out with the next write.
    QCoro::Task<void> save() const;

    // Holds the password in the clear when a user name is set: never log, show or
    // store it. Requests use only its scheme, host and port.
    QString connectionString() const;
    QString scheme() const { return useSsl ? QStringLiteral("https") : QStringLiteral("http"); }

    // The processors the platform reports; 1 when it cannot tell.
    static int getMaxCpuCores();

    bool operator==(const NodeSettings&) const = default;
};
