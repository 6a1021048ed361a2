#include "platform/power_source.h"

QString PowerSource::describe(std::optional<bool> onBattery)
{
    if (!onBattery)
        return QStringLiteral("The power source is unknown");
    return *onBattery ? QStringLiteral("The computer runs on battery") : QStringLiteral("The computer runs on mains power");
}
