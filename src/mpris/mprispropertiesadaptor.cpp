/*
 * Answers property reads and writes by looking through the Qt meta-objects of the other adaptors
 * under the same parent. A request first finds the adaptor by its interface name, then the
 * property's index, and then reads or writes it. When a step fails, the helper has already sent
 * the error reply, so the caller must return at once and send nothing more.
 */
#include "mpris/mprispropertiesadaptor.h"

#include <QMetaProperty>

MprisPropertiesAdaptor::MprisPropertiesAdaptor(QObject *service, const QDBusConnection &bus)
    : QDBusAbstractAdaptor(service), m_bus(bus)
{}

// Answers `call` with `error` instead of the reply QtDBus would send.
void MprisPropertiesAdaptor::refuse(const QDBusMessage &call, QDBusError::ErrorType error,
                                    const QString &text) const
{
    // Marking the reply as delayed stops QtDBus from answering when the slot returns; without it
    // the caller would get a second reply after the error.
    call.setDelayedReply(true);
    m_bus.send(call.createErrorReply(error, text));
}

// The sibling adaptor serving `interfaceName`; with an error reply sent, none.
QObject *MprisPropertiesAdaptor::adaptorFor(const QString &interfaceName,
                                            const QDBusMessage &call) const
{
    for (QObject *child : parent()->children()) {
        // The parent has children that are no adaptors, such as the service's timer. This adaptor
        // skips itself, so its own interface counts as unknown here.
        if (child == this || !qobject_cast<QDBusAbstractAdaptor *>(child))
            continue;
        const QMetaObject *meta = child->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && interfaceName == QLatin1String(meta->classInfo(info).value()))
            return child;
    }
    refuse(call, QDBusError::UnknownInterface,
           QStringLiteral("No interface %1 on this object").arg(interfaceName));
    return nullptr;
}

// With an error reply sent, -1.
int MprisPropertiesAdaptor::propertyIndex(const QObject *adaptor, const QString &interfaceName,
                                          const QString &propertyName,
                                          const QDBusMessage &call) const
{
    const QMetaObject *meta = adaptor->metaObject();
    const int index = meta->indexOfProperty(propertyName.toUtf8().constData());
    // One test covers two cases: an unknown name gives -1, and an inherited property such as
    // QObject's objectName has an index below the offset.
    if (index >= meta->propertyOffset())
        return index;
    refuse(call, QDBusError::UnknownProperty,
           QStringLiteral("No property %1.%2").arg(interfaceName, propertyName));
    return -1;
}

QDBusVariant MprisPropertiesAdaptor::Get(const QString &interfaceName, const QString &propertyName,
                                         const QDBusMessage &call)
{
    const QObject *adaptor = adaptorFor(interfaceName, call);
    if (!adaptor)
        return {};
    const int index = propertyIndex(adaptor, interfaceName, propertyName, call);
    if (index < 0)
        return {};
    return QDBusVariant(adaptor->metaObject()->property(index).read(adaptor));
}

QVariantMap MprisPropertiesAdaptor::GetAll(const QString &interfaceName, const QDBusMessage &call)
{
    const QObject *adaptor = adaptorFor(interfaceName, call);
    if (!adaptor)
        return {};
    QVariantMap all;
    const QMetaObject *meta = adaptor->metaObject();
    // Starts at the offset for the same reason as propertyIndex: inherited properties are not part
    // of the interface.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        all.insert(QString::fromLatin1(property.name()), property.read(adaptor));
    }
    return all;
}

void MprisPropertiesAdaptor::Set(const QString &interfaceName, const QString &propertyName,
                                 const QDBusVariant &value, const QDBusMessage &call)
{
    QObject *adaptor = adaptorFor(interfaceName, call);
    if (!adaptor)
        return;
    const int index = propertyIndex(adaptor, interfaceName, propertyName, call);
    if (index < 0)
        return;
    const QMetaProperty property = adaptor->metaObject()->property(index);
    if (!property.isWritable()) {
        refuse(call, QDBusError::PropertyReadOnly,
               QStringLiteral("%1.%2 is read-only").arg(interfaceName, propertyName));
        return;
    }
    // Must come before the write, because QMetaProperty::write converts by itself; an int sent for
    // a double property is refused here.
    if (value.variant().metaType() != property.metaType()) {
        refuse(call, QDBusError::InvalidArgs,
               QStringLiteral("%1.%2 takes a value of type %3, not %4")
                   .arg(interfaceName, propertyName, QLatin1String(property.metaType().name()),
                        QLatin1String(value.variant().metaType().name())));
        return;
    }
    // Runs the adaptor's setter. The service may still drop the value or apply it later, and the
    // caller is not told.
    property.write(adaptor, value.variant());
}
