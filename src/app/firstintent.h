#pragma once

#include <functional>
#include <QObject>

class QWidget;

// Runs `work` once, on the GUI thread, at the first sign that the user may
// play soon: a key or mouse button pressed in `window` (or a widget in it), or
// something dropped on it. Until then the start sets up nothing it does not
// need to show the window; happen() runs the work at once for the signs the
// window tells itself (a selection, a call from outside).
class FirstIntent : public QObject {
public:
    FirstIntent(QWidget &window, std::function<void()> work);

    void happen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    std::function<void()> m_work;
    bool m_happened = false;
};
