/*
 * Notes the focused control at construction and hands it back at scope exit, through guarded
 * pointers that turn null if their widget dies.
 */
#include "app/keyboardreturn.h"

#include <QApplication>

KeyboardReturn::KeyboardReturn(QWidget *window)
    : m_window(window), m_control(window ? window->focusWidget() : nullptr)
{}

KeyboardReturn::~KeyboardReturn()
{
    giveBack(m_window, m_control);
}

void KeyboardReturn::giveBack(QWidget *window, QWidget *control)
{
    if (!window || !window->isVisible() || QApplication::activeModalWidget())
        return;
    // A control since moved to another window is skipped, yet the window is still activated.
    if (control && control->window() == window && control->isVisible() && control->isEnabled() &&
        control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
    window->activateWindow();
}
