#include "utils/clock.h"

#include <QDateTime>

Clock systemClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}
