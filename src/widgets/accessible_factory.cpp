#include "widgets/accessible_factory.h"

#include "widgets/range_slider.h"

#include <QAccessibleWidget>

#include <cmath>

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

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (!object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QrCodeView") || className == QLatin1String("IdentityAvatar"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("RangeSlider"))
        return new AccessibleRangeSlider(static_cast<RangeSlider*>(widget));
    return nullptr;
}

} // namespace

void AccessibleFactory::install()
{
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}
