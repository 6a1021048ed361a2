#include "widgets/mining_power_panel.h"

#include "widgets/labeled_field.h"
#include "widgets/switch_tile.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <variant>

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "caption");
    label->setWordWrap(true);
    return label;
}

} // namespace

MiningPowerPanel::MiningPowerPanel(Facilities facilities, QWidget* parent)
    : QWidget(parent), _facilities(facilities), _powers(new QButtonGroup(this))
{
    setObjectName("miningPowerPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Mining Power"), this);
    title->setProperty("role", "fieldLabel");
    column->addWidget(title);
    _addChoices(column);
    auto* hasher = caption(facilities.hasherLine, this);
    hasher->setObjectName("hasherLine");
    hasher->setVisible(!facilities.hasherLine.isEmpty());
    column->addWidget(hasher);
    _addPolicies(column);
    _redraw();
}

// The three powers, each with its sentence; the idle time below the one it is for.
void MiningPowerPanel::_addChoices(QVBoxLayout* column)
{
    const struct {
        MiningPower power;
        const char* name;
        QString title;
        QString sentence;
    } choices[] = {
        {MiningPower::Gentle, "powerGentle", QStringLiteral("Gentle"),
         QStringLiteral("Each job mines at its own speed (0.5x to 5.0x on its card): a small share of each core, "
                        "the computer stays quiet.")},
        {MiningPower::WhenIdle, "powerWhenIdle", QStringLiteral("Full speed when idle"),
         QStringLiteral("Full speed once you have left keyboard and mouse alone for the time below; gentle again "
                        "within a second of your next input.")},
        {MiningPower::Full, "powerFull", QStringLiteral("Full speed"),
         QStringLiteral("Every chosen core mines as fast as it can, at the lowest priority so the desktop stays "
                        "smooth. Uses much more power and makes the computer warmer.")},
    };
    _buildIdleRow();
    for (const auto& choice : choices) {
        QRadioButton* button = _choice(choice.power, choice.title, choice.sentence, this);
        button->setObjectName(choice.name);
        // As wide as its text: a click beside it in an empty row would not choose it.
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(caption(choice.sentence, this));
        if (choice.power == MiningPower::WhenIdle) {
            column->addWidget(_idleRow);
            column->addWidget(_idleUnknown);
        }
    }
    connect(_powers, &QButtonGroup::idClicked, this, [this](int id) {
        _settings.power = MiningPower(id);
        _redraw();
        emit edited();
    });
}

void MiningPowerPanel::_buildIdleRow()
{
    _idleRow = new QWidget(this);
    auto* idleRow = new QHBoxLayout(_idleRow);
    idleRow->setContentsMargins(24, 0, 0, 0);
    auto* idleLabel = new QLabel(QStringLiteral("Full speed after"), _idleRow);
    _idleAfter = new QSpinBox(_idleRow);
    _idleAfter->setObjectName("idleAfterSpin");
    _idleAfter->setAccessibleName(QStringLiteral("Seconds without input before full speed"));
    _idleAfter->setRange(1, 24 * 60 * 60);
    _idleAfter->setSingleStep(30);
    _idleAfter->setSuffix(QStringLiteral(" s without input"));
    idleLabel->setBuddy(_idleAfter);
    idleRow->addWidget(idleLabel);
    idleRow->addWidget(_idleAfter);
    idleRow->addStretch(1);
    connect(_idleAfter, &QSpinBox::valueChanged, this, [this](int seconds) {
        _settings.idleAfterSeconds = seconds;
        emit edited();
    });
    _idleUnknown = caption(QStringLiteral("This desktop does not tell when it is idle: mining stays gentle"), this);
    _idleUnknown->setObjectName("idleUnknownNote");
    _idleUnknown->setProperty("tone", "poor");
}

// What steps aside for the battery and the clock, and the start with the desktop.
void MiningPowerPanel::_addPolicies(QVBoxLayout* column)
{
    _battery = new SwitchTile(QStringLiteral("Pause on battery"),
                              _facilities.powerSourceKnown
                                  ? QStringLiteral("Running jobs pause while the computer runs on battery and go on "
                                                   "when it is plugged in")
                                  : QStringLiteral("This computer does not tell whether it runs on battery: jobs "
                                                   "never pause for it"),
                              this);
    _battery->setObjectName("batteryTile");
    connect(_battery, &SwitchTile::toggled, this, [this](bool on) {
        _settings.pauseOnBattery = on;
        emit edited();
    });
    column->addWidget(_battery);

    _hours = new LabeledField(QStringLiteral("Mining hours"),
                              QStringLiteral("Empty for any hour, or a daily window such as 22:00-07:00: outside it "
                                             "running jobs pause, inside they go on"),
                              new QLineEdit, this);
    _hours->setObjectName("hoursField");
    _hours->input()->setPlaceholderText(QStringLiteral("Any hour"));
    connect(_hours->input(), &QLineEdit::textEdited, this, [this] {
        _hours->setError(QString());
        emit edited();
    });
    column->addWidget(_hours);

    _startWithDesktop = new SwitchTile(QStringLiteral("Start with the desktop, in the tray"),
                                       QStringLiteral("Opens in the tray when you log in; with Auto-start Mining Jobs "
                                                      "on, interrupted jobs go on from there"),
                                       this);
    _startWithDesktop->setObjectName("startWithDesktopTile");
    _startWithDesktop->setSwitchEnabled(_facilities.autostartAvailable);
    connect(_startWithDesktop, &SwitchTile::toggled, this, [this] { emit edited(); });
    column->addWidget(_startWithDesktop);
}

QRadioButton* MiningPowerPanel::_choice(MiningPower power, const QString& title, const QString& sentence,
                                        QWidget* parent)
{
    auto* button = new QRadioButton(title, parent);
    button->setAccessibleDescription(sentence);
    _powers->addButton(button, int(power));
    return button;
}

void MiningPowerPanel::setSettings(const PowerSettings& settings)
{
    _settings = settings;
    const QSignalBlocker quietSpin(_idleAfter);
    _idleAfter->setValue(settings.idleAfterSeconds);
    _battery->setChecked(settings.pauseOnBattery);
    _hours->input()->setText(settings.hours.text());
    _hours->setError(QString());
    _redraw();
}

std::optional<PowerSettings> MiningPowerPanel::settings() const
{
    const auto hours = MiningHours::parse(_hours->text());
    if (!std::holds_alternative<MiningHours>(hours))
        return std::nullopt;
    PowerSettings edited = _settings;
    edited.hours = std::get<MiningHours>(hours);
    return edited;
}

bool MiningPowerPanel::validate()
{
    const auto hours = MiningHours::parse(_hours->text());
    const auto* fault = std::get_if<QString>(&hours);
    _hours->setError(fault ? *fault : QString());
    return !fault;
}

void MiningPowerPanel::setStartWithDesktop(bool on)
{
    _startWithDesktop->setChecked(on);
}

bool MiningPowerPanel::startWithDesktop() const
{
    return _startWithDesktop->isChecked();
}

void MiningPowerPanel::_redraw()
{
    if (QAbstractButton* chosen = _powers->button(int(_settings.power)))
        chosen->setChecked(true);
    const bool whenIdle = _settings.power == MiningPower::WhenIdle;
    _idleRow->setVisible(whenIdle);
    _idleUnknown->setVisible(whenIdle && !_facilities.idleTimeKnown);
}
