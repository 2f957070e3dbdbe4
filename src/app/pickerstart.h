#pragma once

#include <QByteArray>
#include <QString>

// Where the folder picker and the playlist picker open: where the user last
// picked (the folder chosen, or the folder of the playlist chosen), else in the
// desktop's music folder (XDG_MUSIC_DIR), else in the playlist's folder. A
// folder that is no longer there is passed over.
class PickerStart {
public:
    void setPlaylistFolder(const QByteArray &folder) { m_playlistFolder = folder; }
    QString folder() const;
    // A folder the user picked, or the folder of a file picked.
    void pickedFolder(const QString &folder) { m_lastPicked = folder; }
    void pickedFile(const QString &path);

private:
    QString m_lastPicked;
    QByteArray m_playlistFolder;
};
