#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(quorixLog)

// Writes one line to the diagnostic log. Callers never pass passwords, private keys,
// the Authorization header or the connection string.
void logLine(const QString& line);
