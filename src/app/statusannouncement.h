#pragma once

#include <QWidget>

// What the status bar says, as a screen reader hears it: a notification that
// is shown anew for each message, so that the reader speaks each one once,
// wherever the keyboard is. It takes no room and draws nothing; the bar itself
// shows the message.
class StatusAnnouncement : public QWidget {
    Q_OBJECT

public:
    explicit StatusAnnouncement(QWidget *parent);

    void announce(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
