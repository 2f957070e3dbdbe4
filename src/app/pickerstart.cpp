/*
 * Tests the candidate folders afresh at each folder() call, so a remembered one that vanished
 * counts again once it returns.
 */
#include "app/pickerstart.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString PickerStart::folder() const
{
    if (isFolder(m_lastPicked))
        return m_lastPicked;
    if (const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        isFolder(music))
        return music;
    // Returned untested, as the last resort; empty until setPlaylistFolder is called.
    return QFile::decodeName(m_playlistFolder);
}

void PickerStart::pickedFile(const QString &path)
{
    m_lastPicked = QFileInfo(path).absolutePath();
}
