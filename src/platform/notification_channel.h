#pragma once

#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

// The message channel "net.quorix.miner/notifications" to the host's native notification
// code. The desktop's native side (a tray message) is a widget and lives in the user
// interface, so the application installs it here at start-up; the core only knows that
// a call was accepted or failed.
class NotificationChannel {
public:
    static constexpr QStringView kName = u"net.quorix.miner/notifications";

    // Runs one method call on the native side; it throws MinerError for a method it
    // does not implement. Its reply is never read, hence no result.
    using NativeHandler = std::function<QCoro::Task<void>(QString method, QVariantMap arguments)>;

    // The process-wide native side; an empty handler removes it.
    static void setNativeHandler(NativeHandler handler);

    // Fails with MinerError when no native side is installed, or as the native side fails.
    QCoro::Task<void> invokeMethod(QString method, QVariantMap arguments) const;
};
