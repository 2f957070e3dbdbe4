/*
 * Forwards the identity, Raise and Quit to MprisService, which owns this adaptor as its parent
 * object.
 */
#include "mpris/mprisrootadaptor.h"

#include "mpris/mprisservice.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{}

QString MprisRootAdaptor::identity() const
{
    return m_service->identity();
}

void MprisRootAdaptor::Raise()
{
    m_service->raise();
}

void MprisRootAdaptor::Quit()
{
    m_service->quit();
}
