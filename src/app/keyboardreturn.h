#pragma once

#include <QPointer>
#include <QWidget>

// Gives the keyboard back to a window once a box or dialog it opened has gone:
// the window is made the active one again, and the control that had the focus
// when the box opened gets it back. Without a window manager nobody else does this;
// with one, the toolkit may still count the window as inactive, and a screen
// reader then hears nothing from it although keys still reach it.
class KeyboardReturn {
public:
    // Remembers `window`'s focused control for a box about to open.
    explicit KeyboardReturn(QWidget *window);
    // The keyboard goes back to the remembered control.
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

    // Makes `window` active with the focus on `control`; when that control is
    // gone, hidden or disabled, the focus stays where the toolkit moved it.
    // Nothing happens while `window` is hidden, or while a modal box is open.
    static void giveBack(QWidget *window, QWidget *control);

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};
