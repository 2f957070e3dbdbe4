#pragma once

#include <QSlider>

// A slider that can take the thumb straight to a click on its groove, and
// move a set step per notch of the mouse wheel. Either way its value changes
// as a drag changes it, so whoever follows the value cannot tell them apart.
class Slider : public QSlider {
    Q_OBJECT

public:
    explicit Slider(QWidget *parent = nullptr);

    // A click on the groove moves the thumb to the clicked point instead of a page.
    void setJumpToClick(bool jump) { m_jumpToClick = jump; }
    // The step of one wheel notch; 0 keeps the platform's own.
    void setWheelStep(int step) { m_wheelStep = step; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int valueAt(const QPoint &point) const;

    bool m_jumpToClick = false;
    int m_wheelStep = 0;
    int m_wheelRemainder = 0;
};
