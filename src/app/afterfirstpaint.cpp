/*
 * A watched paint event and a single-shot timer both lead to runSoon(), whichever comes first, and
 * it disarms both so that the work is queued once.
 */
#include "app/afterfirstpaint.h"

#include <QEvent>
#include <QWidget>

AfterFirstPaint::AfterFirstPaint(QWidget &window, std::function<void()> work,
                                 std::chrono::milliseconds latest)
    : QObject(&window), m_window(window), m_work(std::move(work))
{
    m_window.installEventFilter(this);
    m_latest.setSingleShot(true);
    connect(&m_latest, &QTimer::timeout, this, &AfterFirstPaint::runSoon);
    m_latest.start(latest);
}

bool AfterFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    // The paint itself goes on first, and reaches the screen.
    if (watched == &m_window && event->type() == QEvent::Paint)
        runSoon();
    return QObject::eventFilter(watched, event);
}

void AfterFirstPaint::runSoon()
{
    m_window.removeEventFilter(this);
    m_latest.stop();
    QTimer::singleShot(0, this, [this] {
        // This only posts the deletion, so m_work outlives the call below, and the object still
        // goes if the work throws.
        deleteLater();
        m_work();
    });
}
