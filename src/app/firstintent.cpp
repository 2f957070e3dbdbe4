#include "app/firstintent.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

FirstIntent::FirstIntent(QWidget &window, std::function<void()> work)
    : QObject(&window), m_window(window), m_work(std::move(work))
{
    // Key presses reach the focused child, not the window: the application
    // sees them all, until the first.
    qApp->installEventFilter(this);
}

void FirstIntent::happen()
{
    if (m_happened)
        return;
    m_happened = true;
    qApp->removeEventFilter(this);
    m_work();
}

bool FirstIntent::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Drop:
        if (const auto *widget = qobject_cast<const QWidget *>(watched);
            widget && (widget == &m_window || m_window.isAncestorOf(widget))) {
            // The press itself goes on first.
            QMetaObject::invokeMethod(this, &FirstIntent::happen, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
