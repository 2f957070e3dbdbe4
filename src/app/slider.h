#pragma once

#include <functional>
#include <QSlider>

// A slider that can take the thumb straight to a click on its groove, and
// move a set step per notch of the mouse wheel. Either way its value changes
// as a drag changes it, so whoever follows the value cannot tell them apart.
// A screen reader hears its value in words, and hears it only when the user
// moves the slider: follow() moves it without a word. A move by the keys, the
// wheel or the mouse tells the reader the words alone, never the bare number.
class Slider : public QSlider {
    Q_OBJECT

public:
    // The value in words, from the value and the maximum.
    using ValueText = std::function<QString(int value, int maximum)>;

    explicit Slider(QWidget *parent = nullptr);

    // A click on the groove moves the thumb to the clicked point instead of a page.
    void setJumpToClick(bool jump) { m_jumpToClick = jump; }
    // The step of one wheel notch; 0 keeps the platform's own.
    void setWheelStep(int step) { m_wheelStep = step; }
    void setValueText(ValueText text) { m_valueText = std::move(text); }
    QString valueText() const;
    // A reader is given the value divided by this (a percent, a second), not
    // in the slider's own fine units.
    void setReaderUnit(int unit) { m_readerUnit = std::max(1, unit); }
    int readerUnit() const { return m_readerUnit; }
    // Sets the range's maximum and the value as the program follows something
    // that moves by itself; a screen reader is not told of it, and asks for
    // the value when it needs it.
    void follow(int maximum, int value);

Q_SIGNALS:
    // The value changed while the slider has the focus, not as it follows:
    // the user moved it, and a reader should hear `text`.
    void valueTextChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    class QuietValue;

    int valueAt(const QPoint &point) const;

    bool m_jumpToClick = false;
    int m_wheelStep = 0;
    int m_wheelRemainder = 0;
    int m_readerUnit = 1;
    bool m_following = false;
    ValueText m_valueText;
};
