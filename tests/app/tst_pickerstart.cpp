// Where the folder picker and the playlist picker open: where the user last
// picked, else in the desktop's music folder, else in the playlist's folder.
#include "app/pickerstart.h"
#include "app/qtuserdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A home of its own, with a music folder named in its user-dirs.dirs when asked.
struct Desktop {
    // The folder tree is deleted when the Desktop is destroyed, so the paths below are good only
    // while it lives.
    QTemporaryDir home;
    // Stays empty when the desktop is made without a music folder.
    QString music;
    QString playlist;
    QString picked;

    explicit Desktop(bool withMusic)
    {
        // No folder named "gone" is made here, so a test can use that name for a folder that no
        // longer exists.
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("playlist"));
        QDir(home.path()).mkpath(QStringLiteral("picked"));
        playlist = home.filePath(QStringLiteral("playlist"));
        picked = home.filePath(QStringLiteral("picked"));
        // The environment belongs to the whole process and keeps these values after the Desktop is
        // destroyed, until the next one overwrites them. Both variables are set so that neither
        // the user's home nor their own configuration decides the result.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        if (withMusic) {
            music = home.filePath(QStringLiteral("Музика"));
            QDir().mkpath(music);
            QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            // The path is absolute and in quotes, as user-dirs.dirs requires. The line reaches the
            // disk when dirs closes at the end of this block, before a test can ask for the
            // folder.
            dirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(music) + "\"\n");
        }
    }
};

} // namespace

class TestPickerStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWhereItShould_data();
    void opensWhereItShould();
    void pickersOpenThereAndRemember();
};

void TestPickerStart::opensWhereItShould_data()
{
    // The two text columns hold labels, not paths: each row gets a new temporary home, whose path
    // is unknown until the test runs.
    QTest::addColumn<bool>("withMusic");
    QTest::addColumn<QString>("lastPicked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing picked, music folder: there") << true << ""
                                                         << "music";
    QTest::newRow("nothing picked, no music folder: the playlist's") << false << ""
                                                                     << "playlist";
    QTest::newRow("a folder picked: there") << true << "picked"
                                            << "picked";
    QTest::newRow("the picked folder is gone: the music folder") << true << "gone"
                                                                 << "music";
    QTest::newRow("gone, no music folder: the playlist's") << false << "gone"
                                                           << "playlist";
}

void TestPickerStart::opensWhereItShould()
{
    QFETCH(bool, withMusic);
    QFETCH(QString, lastPicked);
    QFETCH(QString, expected);
    Desktop desktop(withMusic);
    PickerStart start;
    start.setPlaylistFolder(QFile::encodeName(desktop.playlist));
    // With an empty label pickedFolder is not called at all, which is the state before a first
    // pick.
    if (lastPicked == u"picked")
        start.pickedFolder(desktop.picked);
    else if (lastPicked == u"gone")
        start.pickedFolder(desktop.home.filePath(QStringLiteral("gone")));
    const QString folder = expected == u"music"      ? desktop.music
                           : expected == u"playlist" ? desktop.playlist
                                                     : desktop.picked;
    QCOMPARE(start.folder(), folder);
}

// The real pickers, answered from inside their loop: each opens where the
// last pick was, the folder picker at first in the music folder.
void TestPickerStart::pickersOpenThereAndRemember()
{
    Desktop desktop(true);
    QtUserDialogs dialogs;
    dialogs.setPlaylistFolder(QFile::encodeName(desktop.playlist));
    QStringList openedIn;
    // Must be called before the picker is opened, because that call blocks until the picker
    // closes. The zero timer fires once the picker's own event loop runs. The choice is captured
    // by copy, since the argument may be a temporary that is gone by then.
    const auto answer = [&](const QString &choice) {
        QTimer::singleShot(0, [&, choice] {
            auto *picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(picker);
            openedIn << picker->directory().absolutePath();
            if (choice.isEmpty()) {
                picker->reject();
            } else {
                picker->selectFile(choice);
                // QFileDialog declares accept as protected, so it is invoked by name.
                QMetaObject::invokeMethod(picker, "accept");
            }
        });
    };
    answer(desktop.picked);
    QCOMPARE(dialogs.browseForFolder(QStringLiteral("Оберіть теку")),
             QFile::encodeName(desktop.picked));
    // The file lies in the playlist folder, not in the one picked before, so the next picker shows
    // whether picking a file moves the starting folder too.
    QFile list(desktop.playlist + QStringLiteral("/a.m3u8"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.close();
    answer(list.fileName());
    QCOMPARE(dialogs.openFile(QStringLiteral("Оберіть плейліст"), QStringLiteral("(*.m3u8)")),
             QFile::encodeName(list.fileName()));
    // An empty choice cancels the picker, which must give an empty path.
    answer({});
    QCOMPARE(dialogs.browseForFolder(QStringLiteral("Оберіть теку")), QByteArray());
    QCOMPARE(openedIn, (QStringList{desktop.music, desktop.picked, desktop.playlist}));
}

QTEST_MAIN(TestPickerStart)
#include "tst_pickerstart.moc"
