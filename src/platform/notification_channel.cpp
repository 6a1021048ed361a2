#include "platform/notification_channel.h"

#include "utils/miner_error.h"

namespace {
NotificationChannel::NativeHandler& nativeHandler()
{
    static NotificationChannel::NativeHandler handler;
    return handler;
}
} // namespace

void NotificationChannel::setNativeHandler(NativeHandler handler)
{
    nativeHandler() = std::move(handler);
}

QCoro::Task<void> NotificationChannel::invokeMethod(QString method, QVariantMap arguments) const
{
    // A copy kept in this frame: a handler that is a capturing coroutine lambda needs its
    // captures alive until its call ends, even if another handler is installed meanwhile.
    const NativeHandler handler = nativeHandler();
    if (!handler)
        throw MinerError(QStringLiteral("No native handler for %1 on this desktop").arg(kName));
    co_await handler(std::move(method), std::move(arguments));
}
