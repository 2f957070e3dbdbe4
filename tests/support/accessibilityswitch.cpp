/*
 * Reaches the accessibility object through Qt's private platform integration and sets its active
 * state; qFatal ends the process when either of them is null.
 */
#include "accessibilityswitch.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

void setAccessibilityActive(bool active)
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility *accessibility =
            integration ? integration->accessibility() : nullptr)
        accessibility->setActive(active);
    else
        qFatal("this platform has no accessibility to switch on");
}
