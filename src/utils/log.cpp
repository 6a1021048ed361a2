/*
 * Writes log lines at info level, with noquote keeping added quotation marks out.
 */
#include "utils/log.h"

Q_LOGGING_CATEGORY(quorixLog, "quorix")

void logLine(const QString& line)
{
    qCInfo(quorixLog).noquote() << line;
}
