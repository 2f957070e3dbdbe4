#pragma once

#include <QAccessibleWidget>

class Slider;

// A slider as a screen reader sees it: its value in the reader's units, and
// in words as its description ("гучність 50 %"), which a reader speaks as
// the focus comes to it and whenever the user moves it.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(Slider *slider);

    // Makes every Slider answer with this interface; once is enough.
    static void install();

    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    Slider *slider() const;
};
