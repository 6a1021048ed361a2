#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A failure the system raises itself. Its text, wherever a log line, a message or a
// stored field shows it, is "Exception: " followed by the message.
class MinerError : public std::runtime_error {
public:
    explicit MinerError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};

// The text of a caught failure: ours carry the "Exception: " prefix, others (network,
// JSON, the platform's) are shown as their own text.
QString errorText(const std::exception& e);
QString errorText(std::exception_ptr e);
