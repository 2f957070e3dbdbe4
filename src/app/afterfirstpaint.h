#pragma once

#include <chrono>
#include <functional>
#include <QObject>
#include <QTimer>

class QWidget;

// Runs `work` once, on the GUI thread, right after the first paint of
// `window` has been drawn: what the start can do later waits for the window
// to be on the screen. A timer of 0 ms set before the window shows runs
// earlier, before the window system has asked for that paint. A window that
// is not painted by `latest` (opened on a desktop out of sight, say) gets its
// work then.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget &window, std::function<void()> work,
                    std::chrono::milliseconds latest = std::chrono::seconds(2));

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSoon();

    QWidget &m_window;
    std::function<void()> m_work;
    QTimer m_latest;
};
