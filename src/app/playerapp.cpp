#include "app/playerapp.h"

#include "app/afterfirstpaint.h"
#include "app/artwork.h"
#include "app/fontconfigwarmup.h"
#include "app/qttranslations.h"
#include "app/qtuserdialogs.h"
#include "app/tform1.h"
#include "app/windowbusplayer.h"
#include "app/windowplatform.h"
#include "core/apperror.h"
#include "core/currentdirectory.h"
#include "core/joinpath.h"
#include "instance/playlistlock.h"
#include "instance/runningplayer.h"
#include "mpris/mprisservice.h"
#include "playback/gstmediadevice.h"
#include "playlist/playlistfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process's current directory, where the playlist lives. Raises EInOutError
// when the system cannot tell it (the folder was removed, say).
QByteArray PlaylistHome()
{
    QByteArray directory = CurrentDirectory();
    if (directory.isEmpty())
        throw EInOutError(QStringLiteral("Не вдалося визначити поточну теку, де зберігається "
                                         "плейліст: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return directory;
}

// How long a second start waits for the running player to answer.
constexpr int kRaiseTimeoutMs = 1000;

enum class PlaylistClaim { Taken, HandedOver, Refused };

// Said on the terminal too, for a start from a shell or a script.
void tellUser(UserDialogs &dialogs, const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    dialogs.showMessage(TForm1::productTitle, text);
}

// Takes the lock on `folder` for this process. When another player holds it,
// that player is asked to come to the front, or else the user is told; this
// start then goes no further and leaves the playlist alone.
PlaylistClaim ClaimFolder(const QByteArray &folder, const QByteArray &homeDir, UserDialogs &dialogs,
                          std::vector<PlaylistLock> &locks)
{
    try {
        locks.emplace_back(folder);
    } catch (const EInOutError &error) {
        // Without the lock a second player could write the same playlist.
        tellUser(dialogs, error.text());
        return PlaylistClaim::Refused;
    }
    const PlaylistLock &lock = locks.back();
    if (lock.isHeld()) {
        if (!lock.pidFileProblem().isEmpty())
            tellUser(dialogs, lock.pidFileProblem());
        return PlaylistClaim::Taken;
    }
    const QDeadlineTimer deadline(kRaiseTimeoutMs);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    do {
        // The holder writes its id just after taking the lock.
        if (const pid_t holder = lock.holderPid();
            holder > 0 && RaiseRunningPlayer(bus, holder, int(deadline.remainingTime())))
            return PlaylistClaim::HandedOver;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    const QString text = QStringLiteral("Цей плейліст уже відкрито в іншому вікні програми:\n%1")
                             .arg(QString::fromUtf8(PlaylistFile(homeDir).path()));
    tellUser(dialogs, text);
    return PlaylistClaim::Refused;
}

// The folders a player locks: the one it starts in, and, when o_playlist.ini
// links to a file in another folder, that folder too, where the file is
// written and replaced. Two folders linking to one file then get one player.
QList<QByteArray> FoldersToLock(const QByteArray &homeDir)
{
    const QByteArray written = ParentFolder(PlaylistFile(homeDir).path());
    struct stat home;
    struct stat other;
    if (::stat(homeDir.constData(), &home) == 0 && ::stat(written.constData(), &other) == 0 &&
        home.st_dev == other.st_dev && home.st_ino == other.st_ino)
        return {homeDir};
    return {homeDir, written};
}

// Takes the playlist in `homeDir` for this process: every folder of
// FoldersToLock(), in turn.
PlaylistClaim ClaimPlaylist(const QByteArray &homeDir, UserDialogs &dialogs,
                            std::vector<PlaylistLock> &locks)
{
    for (const QByteArray &folder : FoldersToLock(homeDir)) {
        if (const PlaylistClaim claim = ClaimFolder(folder, homeDir, dialogs, locks);
            claim != PlaylistClaim::Taken)
            return claim;
    }
    return PlaylistClaim::Taken;
}

// What a run killed in the middle of a deletion left beside the playlist; only
// the holder of the lock may remove it, as no other player is deleting now.
// Anything there that is not the program's to remove is named by the next
// deletion, when it is in the way; at start it is only said on the terminal.
void RemoveStaleTemporaryFile(const QByteArray &homeDir)
{
    try {
        PlaylistFile(homeDir).removeStaleTemp();
    } catch (const EInOutError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
    }
}

} // namespace

int RunPlayer(int argc, char *argv[])
{
    ChooseWindowPlatform();
    FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostrel-player"));
    QApplication::setWindowIcon(Artwork::appIcon());
    QApplication::setDesktopFileName(QStringLiteral("ostrel-player"));

    InstallQtTranslations(app);

    QtUserDialogs dialogs;
    QByteArray homeDir;
    try {
        homeDir = PlaylistHome();
    } catch (const EInOutError &error) {
        // Without its folder the playlist cannot be found, and "." would move
        // with the next import: nothing is opened.
        std::fprintf(stderr, "%s\n", qPrintable(error.text()));
        dialogs.showMessage(TForm1::productTitle, error.text());
        return 1;
    }
    fonts.join();
    std::vector<PlaylistLock> locks;
    if (const PlaylistClaim claim = ClaimPlaylist(homeDir, dialogs, locks);
        claim != PlaylistClaim::Taken)
        return claim == PlaylistClaim::HandedOver ? 0 : 1;
    RemoveStaleTemporaryFile(homeDir);
    TForm1 window(std::make_unique<GstMediaDevice>(), dialogs, homeDir);
    dialogs.setParent(&window);
    dialogs.setPlaylistFolder(homeDir);
    WindowBusPlayer busPlayer(window);
    std::optional<MprisService> mpris;
    // Once the window is on the screen, not before, so that it appears at once,
    // media keys and playerctl reach the window through the session bus
    // (without one this does nothing); a failure is reported, and the window
    // goes on. The decoders load at the first sign that the user may play.
    new AfterFirstPaint(window, [&] {
        window.guarded([&] { mpris.emplace(busPlayer, QDBusConnection::sessionBus()); });
    });
    window.show();
    return app.exec();
}
