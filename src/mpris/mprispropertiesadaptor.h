#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

// org.freedesktop.DBus.Properties on the service's object, over the properties of
// its other adaptors. QtDBus's own handler converts a written value to the
// property's type ("yes" to true, a string to 0.0 or an internal error); this one
// takes a value only of the property's own type and refuses any other with
// org.freedesktop.DBus.Error.InvalidArgs, leaving the property as it was.
class MprisPropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus describes this interface on every object already.
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    // `bus` carries the error replies.
    MprisPropertiesAdaptor(QObject *service, const QDBusConnection &bus);

public Q_SLOTS:
    QDBusVariant Get(const QString &interfaceName, const QString &propertyName,
                     const QDBusMessage &call);
    QVariantMap GetAll(const QString &interfaceName, const QDBusMessage &call);
    void Set(const QString &interfaceName, const QString &propertyName, const QDBusVariant &value,
             const QDBusMessage &call);

private:
    QObject *adaptorFor(const QString &interfaceName, const QDBusMessage &call) const;
    int propertyIndex(const QObject *adaptor, const QString &interfaceName,
                      const QString &propertyName, const QDBusMessage &call) const;
    void refuse(const QDBusMessage &call, QDBusError::ErrorType error, const QString &text) const;

    QDBusConnection m_bus;
};
