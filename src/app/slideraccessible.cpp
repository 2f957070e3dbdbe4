/*
 * Answers a screen reader's questions about a Slider from the live widget, keeping no copy of its
 * state. Once install() has registered the factory, Qt gets the interface for a Slider here.
 * Values are divided by readerUnit() on the way out and multiplied on the way in; other requests
 * fall back to QAccessibleWidget.
 */
#include "app/slideraccessible.h"

#include "app/slider.h"

namespace {

QAccessibleInterface *sliderFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("Slider"))
        if (auto *slider = qobject_cast<Slider *>(object))
            return new SliderAccessible(slider);
    return nullptr;
}

} // namespace

void SliderAccessible::install()
{
    // A function-local static is initialised once, so later calls register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(sliderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

SliderAccessible::SliderAccessible(Slider *slider) : QAccessibleWidget(slider, QAccessible::Slider)
{}

Slider *SliderAccessible::slider() const
{
    return static_cast<Slider *>(widget());
}

QString SliderAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Description)
        return slider()->valueText();
    return QAccessibleWidget::text(t);
}

void *SliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // With two base classes, the value interface has its own address within the object; the caller
    // reads the void pointer as exactly that type, so the cast must come first.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Rounded as the time labels and the words round, so that the number and the
// words a reader speaks agree.
QVariant SliderAccessible::currentValue() const
{
    return qRound(double(slider()->value()) / slider()->readerUnit());
}

void SliderAccessible::setCurrentValue(const QVariant &value)
{
    // With a unit of 1000, 90 becomes 90000; setValue() then clamps it to the slider's range.
    slider()->setValue(value.toInt() * slider()->readerUnit());
}

QVariant SliderAccessible::maximumValue() const
{
    // Rounded as currentValue() is, so a slider at its end reports its maximum: 2600 with a unit
    // of 1000 gives 3 for both.
    return qRound(double(slider()->maximum()) / slider()->readerUnit());
}

QVariant SliderAccessible::minimumValue() const
{
    return slider()->minimum() / slider()->readerUnit();
}

QVariant SliderAccessible::minimumStepSize() const
{
    return slider()->singleStep() / slider()->readerUnit();
}

QStringList SliderAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    for (const QString &name : {increaseAction(), decreaseAction()})
        if (!names.contains(name))
            names << name;
    return names;
}

// A reader's increase and decrease are the arrow keys' steps.
void SliderAccessible::doAction(const QString &actionName)
{
    if (actionName == increaseAction())
        slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (actionName == decreaseAction())
        slider()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else
        QAccessibleWidget::doAction(actionName);
}
