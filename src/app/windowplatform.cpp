/*
 * Writes QT_QPA_PLATFORM only when it is empty and both display variables are set.
 */
#include "app/windowplatform.h"

#include <QtGlobal>

QByteArray PreferredWindowPlatform(const QByteArray &chosen, bool hasX, bool hasWayland)
{
    if (!chosen.isEmpty() || !hasX || !hasWayland)
        return {};
    // Qt tries the names in order, so Wayland still serves when xcb fails to load.
    return QByteArrayLiteral("xcb;wayland");
}

void ChooseWindowPlatform()
{
    const QByteArray platform =
        PreferredWindowPlatform(qgetenv("QT_QPA_PLATFORM"), !qEnvironmentVariableIsEmpty("DISPLAY"),
                                !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}
