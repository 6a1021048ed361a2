#include "models/node_settings.h"

#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"

#include <QThread>

#include <algorithm>
#include <exception>

namespace {

const QString kHostKey = QStringLiteral("node_host");
const QString kPortKey = QStringLiteral("node_port");
const QString kUsernameKey = QStringLiteral("node_username");
const QString kPasswordKey = QStringLiteral("node_password");
const QString kUseSslKey = QStringLiteral("node_use_ssl");
const QString kCpuCoresKey = QStringLiteral("cpu_cores");
const QString kAutoStartKey = QStringLiteral("auto_start_jobs");
const QString kKeepAwakeKey = QStringLiteral("keep_awake_while_mining");

// One stored value, or the fallback when it is absent or cannot be read: a value cut
// short (a file damaged mid-write) costs only itself, never the user's other settings.
template<typename T>
T valueOr(const QString& key, T fallback, std::optional<T> (PreferencesStore::*get)(const QString&) const)
{
    try {
        return (PreferencesStore::instance().*get)(key).value_or(fallback);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading setting %1: %2").arg(key, errorText(e)));
    }
    return fallback;
}

QCoro::Task<NodeSettings> read()
{
    NodeSettings s;
    s.host = valueOr(kHostKey, s.host, &PreferencesStore::getString);
    s.port = int(valueOr<qint64>(kPortKey, s.port, &PreferencesStore::getInt));
    s.username = valueOr(kUsernameKey, s.username, &PreferencesStore::getString);
    s.useSsl = valueOr(kUseSslKey, s.useSsl, &PreferencesStore::getBool);
    s.autoStartJobs = valueOr(kAutoStartKey, s.autoStartJobs, &PreferencesStore::getBool);
    s.keepAwakeWhileMining = valueOr(kKeepAwakeKey, s.keepAwakeWhileMining, &PreferencesStore::getBool);
    // Zero or fewer cores would start jobs that no worker can ever finish.
    const qint64 cores = valueOr<qint64>(kCpuCoresKey, 1, &PreferencesStore::getInt);
    s.cpuCores = int(std::clamp<qint64>(cores, 1, NodeSettings::getMaxCpuCores()));

    // A keyring that cannot be read costs only the password, not the other settings:
    // without them requests would go to the public node.
    std::optional<QString> password;
    try {
        password = co_await SecureStore::instance().read(kPasswordKey);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading the node password: %1").arg(errorText(e)));
        s.passwordUnreadable = true;
    }
    // An older installation kept the password among the preferences; once the secure
    // store holds it, a copy in the kept settings file of earlier versions goes.
    if (password)
        co_await PreferencesStore::instance().forgetInBackup(kPasswordKey);
    else
        password = valueOr<QString>(kPasswordKey, QString(), &PreferencesStore::getString);
    s.password = password.value_or(QString());
    co_return s;
}

} // namespace

QCoro::Task<NodeSettings> NodeSettings::load()
{
    try {
        co_return co_await read();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error loading settings: %1").arg(errorText(e)));
    }
    co_return NodeSettings{};
}

QCoro::Task<void> NodeSettings::save() const
{
    // Copied first: the caller's record may be gone when the secure store answers.
    const NodeSettings s = *this;
    // A password that could not be read and was not typed again stays as stored.
    const bool keepPassword = s.passwordUnreadable && s.password.isEmpty();
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        prefs.setString(kHostKey, s.host);
        prefs.setInt(kPortKey, s.port);
        prefs.setString(kUsernameKey, s.username);
        prefs.setBool(kUseSslKey, s.useSsl);
        prefs.setInt(kCpuCoresKey, s.cpuCores);
        prefs.setBool(kAutoStartKey, s.autoStartJobs);
        prefs.setBool(kKeepAwakeKey, s.keepAwakeWhileMining);
        // Not written, the settings are kept in memory all the same: the password then
        // goes to the keyring too, and the failure is told once both are kept.
        std::exception_ptr notWritten;
        try {
            co_await prefs.flushed();
        } catch (const PreferencesStore::NotWritten&) {
            notWritten = std::current_exception();
        }
        if (!keepPassword) {
            co_await SecureStore::instance().write(kPasswordKey, s.password);
            // Only once the secure store holds it may the old copies go.
            prefs.remove(kPasswordKey);
            co_await prefs.forgetInBackup(kPasswordKey);
            if (!notWritten)
                co_await prefs.flushed();
        }
        if (notWritten)
            std::rethrow_exception(notWritten);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving settings: %1").arg(errorText(e)));
        throw;
    }
}

QString NodeSettings::connectionString() const
{
    const QString credentials =
        username.isEmpty() ? QString() : QStringLiteral("%1:%2@").arg(username, password);
    return QStringLiteral("%1://%2%3:%4").arg(scheme(), credentials, host).arg(port);
}

int NodeSettings::getMaxCpuCores()
{
    return std::max(1, QThread::idealThreadCount());
}
