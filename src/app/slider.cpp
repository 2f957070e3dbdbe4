#include "app/slider.h"

#include "app/slideraccessible.h"

#include <cstdlib>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

// While a slider follows, its value changes are dropped on their way to a
// screen reader; everything else goes on as it would have.
const QObject *quietSlider = nullptr;
QAccessible::UpdateHandler outerHandler = nullptr;

void dropQuietValueChanges(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::ValueChanged && event->object() == quietSlider)
        return;
    if (outerHandler) {
        outerHandler(event);
        return;
    }
    // No handler was there before: the event goes to the platform's bridge
    // as it would have, with this handler out of the way for the moment.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(dropQuietValueChanges);
}

} // namespace

Slider::Slider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    SliderAccessible::install();
}

QString Slider::valueText() const
{
    return m_valueText ? m_valueText(value(), maximum()) : QString::number(value());
}

// While one lives (the first of them, when they nest), the slider's value
// changes are dropped on their way to a screen reader.
class Slider::QuietValue {
public:
    explicit QuietValue(const Slider *slider) : m_quiet(QAccessible::isActive() && !quietSlider)
    {
        if (!m_quiet)
            return;
        quietSlider = slider;
        outerHandler = QAccessible::installUpdateHandler(dropQuietValueChanges);
    }
    ~QuietValue()
    {
        if (!m_quiet)
            return;
        QAccessible::installUpdateHandler(outerHandler);
        quietSlider = nullptr;
        outerHandler = nullptr;
    }
    QuietValue(const QuietValue &) = delete;
    QuietValue &operator=(const QuietValue &) = delete;

private:
    bool m_quiet;
};

void Slider::follow(int maximum, int value)
{
    m_following = true;
    const QuietValue quiet(this);
    const auto restore = qScopeGuard([&] { m_following = false; });
    setMaximum(maximum);
    setValue(value);
}

// A reader told of a new value speaks it as a bare number before the words
// it is told next: the user's moves give it only the words.
void Slider::keyPressEvent(QKeyEvent *event)
{
    const QuietValue quiet(this);
    QSlider::keyPressEvent(event);
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    const QuietValue quiet(this);
    QSlider::mouseMoveEvent(event);
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    const QuietValue quiet(this);
    QSlider::mouseReleaseEvent(event);
}

// A move by the user changes the description, which holds the value in words.
void Slider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change != SliderValueChange || m_following)
        return;
    if (QAccessible::isActive()) {
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    if (hasFocus())
        Q_EMIT valueTextChanged(valueText());
}

int Slider::valueAt(const QPoint &point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The thumb's centre goes to the point: the span it travels is the groove
    // less the thumb's own width.
    const int span = groove.width() - handle.width();
    const int offset = point.x() - groove.x() - handle.width() / 2;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, option.upsideDown);
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    const QuietValue quiet(this);
    if (m_jumpToClick && event->button() == Qt::LeftButton && orientation() == Qt::Horizontal) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QStyle::SubControl hit = style()->hitTestComplexControl(
            QStyle::CC_Slider, &option, event->position().toPoint(), this);
        if (hit != QStyle::SC_SliderHandle) {
            // The same change a drag to that point makes; the press then holds
            // the thumb, so a drag may go on from there.
            setSliderPosition(valueAt(event->position().toPoint()));
        }
    }
    QSlider::mousePressEvent(event);
}

void Slider::wheelEvent(QWheelEvent *event)
{
    const QuietValue quiet(this);
    if (m_wheelStep <= 0) {
        QSlider::wheelEvent(event);
        return;
    }
    // One notch is 120 eighths of a degree; finer wheels add up to a notch.
    const QPoint angle = event->angleDelta();
    int delta = std::abs(angle.x()) > std::abs(angle.y()) ? -angle.x() : angle.y();
    if (event->inverted())
        delta = -delta;
    m_wheelRemainder += delta;
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        setValue(value() + notches * m_wheelStep);
    event->accept();
}
