// The user's XDG folders as the player takes them: a relative one is invalid
// and counts as unset, also for GStreamer, which would otherwise keep its
// registry under the folder the player was started in.
#include "core/xdgenvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The registry files under `folder`, by their paths relative to it.
QStringList registriesUnder(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("registry.*.bin")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    return found;
}

} // namespace

class TestXdgEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void relativeFoldersAreDropped_data();
    void relativeFoldersAreDropped();
    void registryStaysOutOfThePlaylistFolder();
};

void TestXdgEnvironment::relativeFoldersAreDropped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("kept");
    QTest::newRow("relative cache")
        << QByteArray("XDG_CACHE_HOME") << QByteArray("relcache") << false;
    QTest::newRow("dot-relative cache")
        << QByteArray("XDG_CACHE_HOME") << QByteArray("./c") << false;
    QTest::newRow("absolute cache") << QByteArray("XDG_CACHE_HOME") << QByteArray("/tmp/c") << true;
    QTest::newRow("relative config") << QByteArray("XDG_CONFIG_HOME") << QByteArray("cfg") << false;
    QTest::newRow("relative data") << QByteArray("XDG_DATA_HOME") << QByteArray("d") << false;
    QTest::newRow("relative state") << QByteArray("XDG_STATE_HOME") << QByteArray("s") << false;
    QTest::newRow("relative runtime")
        << QByteArray("XDG_RUNTIME_DIR") << QByteArray("run") << false;
    QTest::newRow("another variable")
        << QByteArray("OSTREL_TEST_OTHER") << QByteArray("rel") << true;
}

void TestXdgEnvironment::relativeFoldersAreDropped()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(bool, kept);
    const QByteArray before = qgetenv(name.constData());
    const bool wasSet = qEnvironmentVariableIsSet(name.constData());
    QVERIFY(qputenv(name.constData(), value));
    DropRelativeXdgFolders();
    QCOMPARE(qEnvironmentVariableIsSet(name.constData()), kept);
    if (kept)
        QCOMPARE(qgetenv(name.constData()), value);
    if (wasSet)
        qputenv(name.constData(), before);
    else
        qunsetenv(name.constData());
}

// The player started with XDG_CACHE_HOME=relcache in a fresh home: the
// registry GStreamer writes once its plugins are read (here at a call from
// the session bus) goes to the home's own cache, and nothing appears beside
// the playlist.
void TestXdgEnvironment::registryStaysOutOfThePlaylistFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString music = dir.filePath(QStringLiteral("music"));
    // Without a runtime folder the sound client makes one of its own in the
    // temporary folder and, killed, leaves it; it is made in ours instead.
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(music));
    QVERIFY(QDir().mkpath(temp));
    QFile playlist(music + QStringLiteral("/o_playlist.ini"));
    QVERIFY(playlist.open(QIODevice::WriteOnly) && playlist.write("/m/a.mp3\n") == 9);
    playlist.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("relcache"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    for (const char *name : {"GST_REGISTRY", "GST_REGISTRY_1_0", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    QProcess player;
    player.setProcessEnvironment(environment);
    player.setWorkingDirectory(music);
    player.start(QStringLiteral(OSTREL_PLAYER_BINARY), QStringList());
    QVERIFY(player.waitForStarted());
    // GStreamer is set up at the first sign that the user may play: a call
    // on the test's own session bus.
    const auto stopCalled = [] {
        return QProcess::execute(
                   QStringLiteral("playerctl"),
                   {QStringLiteral("--player=ostrelplayer"), QStringLiteral("stop")}) == 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopCalled() || player.state() == QProcess::NotRunning, 20000);
    const auto found = [&] { return registriesUnder(home) + registriesUnder(music); };
    QTRY_VERIFY_WITH_TIMEOUT(!found().isEmpty() || player.state() == QProcess::NotRunning, 60000);
    player.kill();
    player.waitForFinished(5000);
    QCOMPARE(registriesUnder(music), QStringList());
    QCOMPARE(QDir(music).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"o_playlist.ini", "o_playlist.lock"}));
    QCOMPARE(registriesUnder(home).size(), 1);
    QVERIFY2(registriesUnder(home).first().startsWith(QStringLiteral(".cache/gstreamer-1.0/")),
             qPrintable(registriesUnder(home).first()));
}

QTEST_GUILESS_MAIN(TestXdgEnvironment)
#include "tst_xdgenvironment.moc"
