/*
 * Finds the bus name owned by a given process among this player's names and asks it to raise its
 * window. One deadline covers the name list, the owner lookups and the Raise call, so the waits
 * share timeoutMs instead of each having it.
 */
#include "instance/runningplayer.h"

#include "mpris/mprisnames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>

namespace {

bool isPlayerName(const QString &name)
{
    return name == MprisNames::serviceName ||
           name.startsWith(MprisNames::serviceName + MprisNames::instanceSuffix);
}

// A bus-daemon question, bounded by what is left of the deadline.
QDBusMessage askBus(const QDBusConnection &bus, const QString &method, const QVariantList &args,
                    const QDeadlineTimer &deadline)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(args);
    // With 500 ms given and 480 used, this call gets 20. The floor of 1 keeps out -1, which QtDBus
    // takes as its default timeout.
    return bus.call(message, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
}

} // namespace

bool RaiseRunningPlayer(const QDBusConnection &bus, pid_t pid, int timeoutMs)
{
    if (!bus.isConnected() || pid <= 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    const QDBusMessage names = askBus(bus, QStringLiteral("ListNames"), {}, deadline);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return false;
    for (const QString &name : names.arguments().first().toStringList()) {
        if (!isPlayerName(name) || deadline.hasExpired())
            continue;
        const QDBusMessage owner =
            askBus(bus, QStringLiteral("GetConnectionUnixProcessID"), {name}, deadline);
        // A name can leave the bus after it was listed; its error reply just moves the search on.
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty() ||
            owner.arguments().first().toLongLong() != qint64(pid))
            continue;
        const QDBusMessage raise = bus.call(
            QDBusMessage::createMethodCall(name, MprisNames::objectPath, MprisNames::rootInterface,
                                           QStringLiteral("Raise")),
            QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
        // A reply means the process took the call; its window may rise later, as the service
        // passes Raise through runFromOutside.
        return raise.type() == QDBusMessage::ReplyMessage;
    }
    return false;
}
