#pragma once

#include <QString>

// The names under which the player is found on the session bus. A second start
// looks the running player up by them, so they live apart from the service.
namespace MprisNames {

inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.ostrelplayer");
inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The prefix a player adds to serviceName when another one holds it.
inline const QString instanceSuffix = QStringLiteral(".instance");

} // namespace MprisNames
