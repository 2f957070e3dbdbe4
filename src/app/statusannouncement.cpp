/*
 * Turns a status text into a notification a screen reader can speak. The first StatusAnnouncement
 * built registers the factory, through which Qt gets an interface whose name is the widget's
 * current text. announce() then hides the widget, changes the text and shows it again, in that
 * order.
 */
#include "app/statusannouncement.h"

#include <QAccessibleWidget>

namespace {

class StatusAnnouncementAccessible : public QAccessibleWidget {
public:
    explicit StatusAnnouncementAccessible(StatusAnnouncement *announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const StatusAnnouncement *>(object())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *announcementFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("StatusAnnouncement"))
        if (auto *announcement = qobject_cast<StatusAnnouncement *>(object))
            return new StatusAnnouncementAccessible(announcement);
    return nullptr;
}

} // namespace

StatusAnnouncement::StatusAnnouncement(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("StatusAnnouncement"));
    // The widget becomes visible with each message, so it must take neither the focus nor the
    // mouse.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    // Hidden explicitly, it does not appear along with its parent before there is a message.
    hide();
}

// A reader speaks a notification as it comes into view: hidden and shown
// again, the same words are spoken again too.
void StatusAnnouncement::announce(const QString &text)
{
    hide();
    // Stored before the event and show(), as a reader answering either reads the name from here.
    m_text = text;
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
    show();
}
