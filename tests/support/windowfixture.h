#pragma once

#include "app/tform1.h"
#include "recordingdialogs.h"
#include "scripteddevice.h"

#include <memory>
#include <QTemporaryDir>

// A main window on the scripted device, started in a fresh directory that
// holds the given playlist file content (none when `content` is null), its
// rows shown (a long playlist read on a worker is waited for).
// The status bar's message as it was given: when the bar had to shorten it to
// fit (showing the whole as its tooltip), the whole text, so that a comparison
// shows the message and not what was left of it; empty when none is shown.
QString statusMessage(const TForm1 &window);

class WindowFixture {
public:
    explicit WindowFixture(const QByteArray &content = {}, bool createFile = true);

    QByteArray playlistPath() const;
    QByteArray playlistContent() const;
    void writePlaylist(const QByteArray &content) const;
    // The rows as the list shows them.
    QStringList rows() const;
    // Writes `count` lines "/music/<n>.mp3" and starts the window on them.
    static QByteArray numberedPlaylist(int count);

    QTemporaryDir dir;
    RecordingDialogs dialogs;
    ScriptedMediaDevice *device = nullptr; // owned by the window
    std::unique_ptr<TForm1> window;
};
