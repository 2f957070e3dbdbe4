/*
 * Drives the player over D-Bus as an outside program would, and keeps what it announces. The
 * constructor opens a named session bus connection and subscribes to two signals, which the slots
 * append to public lists for the tests to read. read() and write() go through call() to the
 * standard Get and Set, while callAsync() with waitForReplies() lets several player calls overlap.
 * Signals are delivered only while an event loop runs, so the lists fill during call(),
 * waitForReplies() or another wait.
 */
#pragma once

#include "mpris/mprisservice.h"

#include <algorithm>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>
#include <QVariant>

inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A client of the player on its own bus connection.
class MprisClient : public QObject {
    Q_OBJECT

public:
    explicit MprisClient(const QString &service = MprisNames::serviceName)
        : m_service(service),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
        // Signals sent before these subscriptions are not recorded, so the client has to exist
        // before the action whose announcements a test counts.
        m_bus.connect(m_service, MprisNames::objectPath, propertiesInterface,
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.connect(m_service, MprisNames::objectPath, MprisNames::playerInterface,
                      QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong)));
    }
    ~MprisClient() override
    {
        // A named connection closes only when no QDBusConnection object refers to it any more, so
        // the member lets go of it first.
        m_bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(connectionName);
    }

    bool isConnected() const { return m_bus.isConnected(); }

    // Calls a method and waits for the reply, letting the player's side run meanwhile.
    QDBusMessage call(const QString &method, const QVariantList &args = {},
                      const QString &interface = MprisNames::playerInterface)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(m_service, MprisNames::objectPath, interface, method);
        message.setArguments(args);
        // BlockWithGui keeps the event loop turning, so slots and timers can run inside this call;
        // no answer within 5 s comes back as an error message.
        return m_bus.call(message, QDBus::BlockWithGui, 5000);
    }

    // Sends a call without waiting for its reply.
    QDBusPendingCall callAsync(const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, MprisNames::objectPath,
                                                              MprisNames::playerInterface, method);
        message.setArguments(args);
        return m_bus.asyncCall(message);
    }

    // Lets the event loop turn until every call has its reply, at most timeoutMs;
    // false when some are still unanswered then.
    static bool waitForReplies(const QList<QDBusPendingCall> &calls, int timeoutMs)
    {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(calls.cbegin(), calls.cend(),
                                   [](const QDBusPendingCall &call) { return call.isFinished(); });
            },
            timeoutMs);
    }

    QVariant read(const QString &name, const QString &interface = MprisNames::playerInterface)
    {
        const QDBusMessage reply =
            call(QStringLiteral("Get"), {interface, name}, propertiesInterface);
        // An error reply gives an invalid QVariant, so a test sees a missing value rather than the
        // error's text.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return {};
        return demarshalled(reply.arguments().first().value<QDBusVariant>().variant());
    }

    QDBusMessage write(const QString &name, const QVariant &value)
    {
        // Set has the signature ssv: without the QDBusVariant wrapper the value would go out under
        // its own type instead of as a variant.
        return call(QStringLiteral("Set"),
                    {MprisNames::playerInterface, name, QVariant::fromValue(QDBusVariant(value))},
                    propertiesInterface);
    }

    QVariantMap metadata() { return read(QStringLiteral("Metadata")).toMap(); }

    static QVariant demarshalled(const QVariant &value)
    {
        // Qt hands over a nested a{sv} as an unread QDBusArgument; it is read here as a map, the
        // form of Metadata, and other values pass unchanged.
        if (value.metaType() != QMetaType::fromType<QDBusArgument>())
            return value;
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    // Every PropertiesChanged for the player interface: the changed properties.
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &)
    {
        if (interface != MprisNames::playerInterface)
            return;
        QVariantMap plain;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            plain.insert(it.key(), demarshalled(it.value()));
        changes.append(plain);
    }
    void onSeeked(qlonglong position) { seeks.append(position); }

private:
    static inline const QString connectionName = QStringLiteral("mpris test client");
    QString m_service;
    QDBusConnection m_bus;
};
