#pragma once

#include "services/mining_policy.h"

#include <QWidget>

#include <optional>

class LabeledField;
class QButtonGroup;
class QLabel;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class SwitchTile;

// The mining power and the policies that step aside for the user, the battery and the
// clock, as a part of the settings form: it edits a PowerSettings value and says what
// each choice does; `edited` comes only from the user.
//
// Named parts: powerGentle, powerWhenIdle, powerFull (radio buttons, each with a
// sentence), hasherLine, idleAfterSpin, idleUnknownNote, batteryTile, hoursField, and
// startWithDesktopTile.
class MiningPowerPanel : public QWidget {
    Q_OBJECT
public:
    // What the computer can tell, for the notes beside the choices that need it.
    struct Facilities {
        bool idleTimeKnown = true;
        bool powerSourceKnown = true;
        bool autostartAvailable = true;
        // What a core makes at full speed, and with what: "This computer: 47.30 MH/s per
        // core, AVX-512"; empty until measured.
        QString hasherLine{};
    };

    explicit MiningPowerPanel(Facilities facilities, QWidget* parent = nullptr);

    void setSettings(const PowerSettings& settings);
    // The settings as edited; none while the mining hours do not parse.
    std::optional<PowerSettings> settings() const;
    // Shows why the mining hours do not parse, if they do not; answers whether they do.
    bool validate();
    void setStartWithDesktop(bool on);
    bool startWithDesktop() const;

signals:
    void edited();

private:
    void _addChoices(QVBoxLayout* column);
    void _buildIdleRow();
    void _addPolicies(QVBoxLayout* column);
    QRadioButton* _choice(MiningPower power, const QString& title, const QString& sentence, QWidget* parent);
    void _redraw();

    const Facilities _facilities;
    PowerSettings _settings;
    QButtonGroup* _powers;
    QSpinBox* _idleAfter;
    QWidget* _idleRow;
    QLabel* _idleUnknown;
    SwitchTile* _battery;
    LabeledField* _hours;
    SwitchTile* _startWithDesktop;
};
