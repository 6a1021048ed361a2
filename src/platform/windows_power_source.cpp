// Windows: GetSystemPowerStatus, asked every few seconds, since the power source changes
// without a message to a window-less object. Built only for Windows.
#include "platform/power_source.h"

#include "utils/log.h"

#include <QTimer>

#include <windows.h>

namespace {

constexpr int kPollMs = 3000;

class WindowsPowerSource : public PowerSource {
public:
    explicit WindowsPowerSource(QObject* parent) : PowerSource(parent)
    {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { _ask(); });
        poll->start(kPollMs);
        _ask();
    }

    std::optional<bool> onBattery() const override { return _onBattery; }

private:
    void _ask()
    {
        SYSTEM_POWER_STATUS status{};
        std::optional<bool> now;
        if (GetSystemPowerStatus(&status)) {
            if (status.ACLineStatus == 0)
                now = true;
            else if (status.ACLineStatus == 1)
                now = false; // 255 is Windows' own "unknown"
        }
        if (now == _onBattery)
            return;
        _onBattery = now;
        logLine(describe(now));
        emit changed();
    }

    std::optional<bool> _onBattery;
};

} // namespace

std::unique_ptr<PowerSource> PowerSource::forThisComputer(QObject* parent)
{
    return std::make_unique<WindowsPowerSource>(parent);
}
