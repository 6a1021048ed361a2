#include "widgets/accessible_factory.h"

#include "widgets/range_slider.h"
#include "widgets/toggle_switch.h"

#include <QAccessibleWidget>

namespace {

// The focused handle is the slider's value, as the arrow keys move it; the range as a
// whole is its value text and, unless the caller gave one, its description.
class AccessibleRangeSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleRangeSlider(RangeSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        const QString own = QAccessibleWidget::text(type);
        if (type == QAccessible::Value || (type == QAccessible::Description && own.isEmpty()))
            return slider()->valueText();
        return own;
    }

    QVariant currentValue() const override { return slider()->focusedValue(); }
    void setCurrentValue(const QVariant& value) override { slider()->setFocusedValue(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return (slider()->maximum() - slider()->minimum()) / slider()->steps(); }

private:
    RangeSlider* slider() const { return static_cast<RangeSlider*>(widget()); }
};

// A check box whose toggle clicks, as the mouse and the space bar do: Qt's own button
// toggles without a click, which leaves the switch flipped and its owner never told.
class AccessibleToggleSwitch : public QAccessibleWidget {
public:
    explicit AccessibleToggleSwitch(ToggleSwitch* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isChecked();
        return state;
    }

    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& action) override
    {
        if (action != toggleAction())
            return QAccessibleWidget::doAction(action);
        if (toggle()->isEnabled())
            toggle()->click();
    }

private:
    ToggleSwitch* toggle() const { return static_cast<ToggleSwitch*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QrCodeView") || className == QLatin1String("IdentityAvatar"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("RangeSlider"))
        return new AccessibleRangeSlider(static_cast<RangeSlider*>(widget));
    if (className == QLatin1String("ToggleSwitch"))
        return new AccessibleToggleSwitch(static_cast<ToggleSwitch*>(widget));
    return nullptr;
}

} // namespace

void AccessibleFactory::install()
{
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}
