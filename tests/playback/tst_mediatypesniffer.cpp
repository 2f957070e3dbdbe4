// The type a file's first bytes tell, as the queued next file is checked
// before it reaches the pipeline that plays.

#include "mediafixtures.h"
#include "playback/localmediapolicy.h"
#include "playback/mediatypesniffer.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Checks the type MediaTypeSniffer tells from the content of files on disk, first for media and
// then for files that only carry an mp3 name. Each test runs once per row of its _data method, on
// fixtures made in one temporary directory that the tests share, so two rows must not use the same
// file name for different content. initTestCase applies the registry policy before any row runs. A
// file whose type cannot be told is expected to give an empty byte array.
class TestMediaTypeSniffer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mediaIsTold_data();
    void mediaIsTold();
    void otherFilesAreTold_data();
    void otherFilesAreTold();

private:
    QTemporaryDir m_dir;
};

void TestMediaTypeSniffer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LocalMediaPolicy::applyToRegistry();
}

void TestMediaTypeSniffer::mediaIsTold_data()
{
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("mp3 cbr") << MediaKind::Mp3Cbr << 300 << QByteArray("audio/mpeg");
    // The two long rows must give the same type as their 300 ms counterparts, although the file
    // goes on after the part that is read.
    QTest::newRow("mp3 cbr, longer than the head read")
        << MediaKind::Mp3Cbr << 20000 << QByteArray("audio/mpeg");
    QTest::newRow("mp3 vbr") << MediaKind::Mp3Vbr << 300 << QByteArray("audio/mpeg");
    QTest::newRow("wav") << MediaKind::Wav << 300 << QByteArray("audio/x-wav");
    QTest::newRow("wav, longer than the head read")
        << MediaKind::Wav << 3000 << QByteArray("audio/x-wav");
    QTest::newRow("wma") << MediaKind::Wma << 300 << QByteArray("video/x-ms-asf");
    QTest::newRow("mpg") << MediaKind::Mpg << 300 << QByteArray("video/mpeg");
    QTest::newRow("flac") << MediaKind::Flac << 300 << QByteArray("audio/x-flac");
    // Vorbis and Opus give the same type, as it names the Ogg container and not the codec inside.
    QTest::newRow("vorbis") << MediaKind::Vorbis << 300 << QByteArray("audio/ogg");
    QTest::newRow("opus") << MediaKind::Opus << 300 << QByteArray("audio/ogg");
    QTest::newRow("m4a") << MediaKind::M4a << 300 << QByteArray("audio/x-m4a");
}

void TestMediaTypeSniffer::mediaIsTold()
{
    QFETCH(MediaKind, kind);
    QFETCH(int, milliseconds);
    QFETCH(QByteArray, type);
    // The row's tag becomes a file name of its own: "wav, longer than the head read" gives
    // "wav-longer-than-the-head-read".
    const QByteArray name = QByteArray(QTest::currentDataTag()).replace(' ', '-').replace(',', "");
    // The choice of generator rests on the order of MediaKind: kinds up to Mpg come from makeTone,
    // later ones from makeFfmpegTone.
    MAKE_FIXTURE(path, kind <= MediaKind::Mpg
                           ? makeTone(m_dir.path(), name, kind, milliseconds)
                           : makeFfmpegTone(m_dir.path(), name, kind, milliseconds, 440));
    QCOMPARE(MediaTypeSniffer::typeOf(path), type);
}

void TestMediaTypeSniffer::otherFilesAreTold_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("type");
    const QString dir = m_dir.path();
    const QByteArray base = QFile::encodeName(dir) + '/';
    // Every name here ends in .mp3, so a type taken from the extension would fail these rows.
    MAKE_FIXTURE(hls, makeHlsPlaylist(dir, "hls.mp3", "segment.mp3"));
    MAKE_FIXTURE(dash, makeDashManifest(dir, "dash.mp3", "https://example.org/a.mp4"));
    MAKE_FIXTURE(text, makeTextFile(dir, "text.mp3"));
    QVERIFY(writeFile(dir + "/empty.mp3", {}));
    QVERIFY(writeFile(dir + "/zeros.mp3", QByteArray(4096, '\0')));
    QVERIFY(QDir(dir).mkdir("folder.mp3"));
    QTest::newRow("hls playlist") << hls << QByteArray("application/x-hls");
    QTest::newRow("dash manifest") << dash << QByteArray("application/dash+xml");
    QTest::newRow("text") << text << QByteArray();
    QTest::newRow("empty") << base + "empty.mp3" << QByteArray();
    QTest::newRow("zeros") << base + "zeros.mp3" << QByteArray();
    QTest::newRow("folder") << base + "folder.mp3" << QByteArray();
    // This path is never created, so the file cannot even be opened.
    QTest::newRow("missing") << base + "missing.mp3" << QByteArray();
}

void TestMediaTypeSniffer::otherFilesAreTold()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, type);
    QCOMPARE(MediaTypeSniffer::typeOf(path), type);
}

QTEST_GUILESS_MAIN(TestMediaTypeSniffer)
#include "tst_mediatypesniffer.moc"
