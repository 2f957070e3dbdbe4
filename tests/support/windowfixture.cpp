/*
 * Sets up a main window over a scripted device in a temporary directory, and reads back the
 * playlist file and the rows for comparison. The file has to be written before the window is
 * built, as the window loads it at its start. Trouble in the setup ends the program through
 * qFatal, since a constructor has no result to return.
 */
#include "windowfixture.h"

#include "playlist/playlistmodel.h"

#include <QFile>
#include <QStatusBar>
#include <QTest>

WindowFixture::WindowFixture(const QByteArray &content, bool createFile)
{
    if (!dir.isValid())
        qFatal("cannot create a temporary directory");
    // Empty content still makes an empty file; only createFile set to false leaves the directory
    // without one.
    if (createFile)
        writePlaylist(content);
    auto scripted = std::make_unique<ScriptedMediaDevice>();
    // Taken before ownership moves to the window; the pointer is not to be used once the window is
    // gone.
    device = scripted.get();
    window = std::make_unique<TForm1>(std::move(scripted), dialogs, QFile::encodeName(dir.path()));
    // A long playlist is read on a worker: the fixture starts with its rows shown.
    if (!QTest::qWaitFor([this] { return !window->isListBusy(); }, 120000))
        qFatal("the playlist did not load");
}

QByteArray WindowFixture::playlistPath() const
{
    return QFile::encodeName(dir.filePath(QStringLiteral("o_playlist.ini")));
}

QByteArray WindowFixture::playlistContent() const
{
    QFile file(QFile::decodeName(playlistPath()));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the playlist file");
    return file.readAll();
}

void WindowFixture::writePlaylist(const QByteArray &content) const
{
    QFile file(QFile::decodeName(playlistPath()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        qFatal("cannot write the playlist file");
}

QStringList WindowFixture::rows() const
{
    QStringList result;
    const PlaylistModel &model = window->playlistModel();
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.data(model.index(row)).toString();
    return result;
}

QByteArray WindowFixture::numberedPlaylist(int count)
{
    QByteArray content;
    // A count of 2 gives "/music/1.mp3" and "/music/2.mp3", each with its line end; 0 gives
    // nothing.
    for (int i = 1; i <= count; ++i)
        content += "/music/" + QByteArray::number(i) + ".mp3\n";
    return content;
}

QString statusMessage(const TForm1 &window)
{
    const QString shown = window.StatusBar1->currentMessage();
    const QString whole = window.StatusBar1->toolTip();
    // An empty message stays empty even if a tooltip is set.
    return shown.isEmpty() || whole.isEmpty() ? shown : whole;
}
