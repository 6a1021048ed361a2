#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Whether the computer runs on battery, as the system tells it.
class PowerSource : public QObject {
    Q_OBJECT
public:
    // Linux follows UPower on the system bus; Windows asks GetSystemPowerStatus. The answer
    // owns it: a parent (for its thread) must outlive it.
    static std::unique_ptr<PowerSource> forThisComputer(QObject* parent = nullptr);
    // The log's line for an answer.
    static QString describe(std::optional<bool> onBattery);

    using QObject::QObject;

    // True on battery, false on mains power; none while unknown (no UPower, not asked yet).
    virtual std::optional<bool> onBattery() const = 0;

signals:
    void changed(); // onBattery() may answer otherwise now
};
