// Windows: the session's last input tick (GetLastInputInfo). Kept tiny on purpose: no build
// here compiles it, as this code base builds on Linux only so far.
#include "platform/idle_monitor.h"

#include <windows.h>

namespace {

class LastInputIdleMonitor final : public IdleMonitor {
public:
    explicit LastInputIdleMonitor(QObject* parent) : IdleMonitor(parent) {}

    QCoro::Task<std::optional<qint64>> idleMs() override
    {
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        if (!GetLastInputInfo(&info))
            co_return std::nullopt;
        // Both ticks wrap after 49.7 days; their unsigned difference does not.
        co_return qint64(DWORD(GetTickCount() - info.dwTime));
    }

    QString mechanism() const override { return tr("Windows' last input time"); }
};

} // namespace

std::unique_ptr<IdleMonitor> IdleMonitor::forThisDesktop(QObject* parent)
{
    return std::make_unique<LastInputIdleMonitor>(parent);
}
