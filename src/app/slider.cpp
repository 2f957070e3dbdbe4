#include "app/slider.h"

#include <cstdlib>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

Slider::Slider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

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
