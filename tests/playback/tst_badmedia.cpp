// Broken and hostile media played one after another through the window on
// the real GStreamer device: each one either gives the open-failure message
// or plays and ends, none keeps the window waiting longer than the device's
// bounded open, and after each one the next good track plays.
#include "app/openfailuretext.h"
#include "mediafixtures.h"
#include "playback/gstmediadevice.h"
#include "recordingdialogs.h"

#include "app/tform1.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSlider>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <sys/stat.h>

namespace {

enum class Outcome {
    Fails, // the open-failure message, nothing starts
    Plays, // no message; it plays to its end and the next row starts
};

const QString openFailureText = OpenFailureText(ConfiguredSupportAddress());
// The device waits at most 5 s for a file to open; the rest is slack for a slow machine.
constexpr int openBoundMs = 8000;

QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", path.constData());
    return file.readAll();
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", path.constData());
}

// A copy of a PCM wav whose header is changed by `lie`, which gets the
// offsets of the "fmt " and "data" chunk bodies.
QByteArray makeLyingWav(const QByteArray &wav, const QByteArray &path,
                        void (*lie)(QByteArray &content, qsizetype format, qsizetype data))
{
    QByteArray content = readFile(wav);
    const qsizetype format = content.indexOf("fmt ") + 8;
    const qsizetype data = content.indexOf("data") + 8;
    if (format < 8 || data < 8)
        qFatal("no fmt or data chunk in %s", wav.constData());
    lie(content, format, data);
    writeFile(path, content);
    return path;
}

void putLittleEndian32(QByteArray &content, qsizetype at, quint32 value)
{
    qToLittleEndian(value, content.data() + at);
}

// dir/<folders>/name, with folder names of 200 bytes, `length` bytes in all.
QByteArray longPath(const QString &dir, qsizetype length, const QByteArray &name)
{
    QByteArray path = QFile::encodeName(dir);
    const qsizetype folderRoom = length - path.size() - 1 - name.size();
    qsizetype left = folderRoom;
    while (left > 0) {
        // Each step adds '/' and a folder name; the last one takes what is left.
        const qsizetype part = left > 201 + 50 ? 200 : left - 1;
        path += '/' + QByteArray(part, 'd');
        left -= part + 1;
    }
    path += '/' + name;
    if (path.size() != length)
        qFatal("long path came out %lld bytes", qlonglong(path.size()));
    return path;
}

} // namespace

struct Case {
    const char *name; // in the test folder
    Outcome outcome;
};

const Case cases[] = {
    {"zero length.mp3", Outcome::Fails},
    {"random bytes.mp3", Outcome::Fails},
    {"cbr cut at 1%.mp3", Outcome::Fails},
    {"cbr cut at 50%.mp3", Outcome::Plays},
    {"vbr cut at 1%.mp3", Outcome::Fails},
    {"vbr cut at 50%.mp3", Outcome::Plays},
    {"data size 100 times too big.wav", Outcome::Plays},
    {"data size past 4 GB.wav", Outcome::Plays},
    {"no channels.wav", Outcome::Fails},
    {"x.mp3", Outcome::Fails},     // a directory
    {"y.mp3", Outcome::Fails},     // a FIFO without a writer
    {"long path", Outcome::Plays}, // an mp3 whose path is 4,000 bytes long
};

class TestBadMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void eachPlaysOrFails_data();
    void eachPlaysOrFails();

private:
    QByteArray pathOf(const Case &bad) const;

    QTemporaryDir m_dir;
    QByteArray m_longPath;
    QByteArray m_good;
    QList<QByteArray> m_entries; // the playlist: each bad file, then the good one
    RecordingDialogs m_dialogs;
    GstMediaDevice *m_device = nullptr;
    std::unique_ptr<TForm1> m_window;
};

QByteArray TestBadMedia::pathOf(const Case &bad) const
{
    if (qstrcmp(bad.name, "long path") == 0)
        return m_longPath;
    return QFile::encodeName(m_dir.path()) + '/' + bad.name;
}

void TestBadMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.path();
    const QByteArray base = QFile::encodeName(dir) + '/';
    m_longPath = longPath(dir, 4000, "long.mp3");
    try {
        m_good = makeTone(dir, "good.wav", MediaKind::Wav, 300);
        const QByteArray cbr = makeTone(dir, "cbr.mp3", MediaKind::Mp3Cbr, 1000);
        const QByteArray vbr = makeTone(dir, "vbr.mp3", MediaKind::Mp3Vbr, 1000);
        makeTone(dir, "tone.wav", MediaKind::Wav, 1000);
        makeTextFile(dir, "zero length.mp3", QByteArray());
        makeTruncatedCopy(cbr, dir, "cbr cut at 1%.mp3", 0.01);
        makeTruncatedCopy(cbr, dir, "cbr cut at 50%.mp3", 0.5);
        makeTruncatedCopy(vbr, dir, "vbr cut at 1%.mp3", 0.01);
        makeTruncatedCopy(vbr, dir, "vbr cut at 50%.mp3", 0.5);
        QVERIFY(QDir().mkpath(QFile::decodeName(m_longPath.left(m_longPath.lastIndexOf('/')))));
        writeFile(m_longPath, readFile(cbr));
    } catch (const MediaFixtureError &error) {
        QFAIL(error.what());
    }

    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    writeFile(base + "random bytes.mp3", noise);

    const QByteArray wav = base + "tone.wav";
    makeLyingWav(wav, base + "data size 100 times too big.wav",
                 [](QByteArray &content, qsizetype, qsizetype data) {
                     const quint32 size =
                         qFromLittleEndian<quint32>(content.constData() + data - 4);
                     putLittleEndian32(content, data - 4, size * 100);
                     putLittleEndian32(content, 4, size * 100 + quint32(data) - 8);
                 });
    makeLyingWav(wav, base + "data size past 4 GB.wav",
                 [](QByteArray &content, qsizetype, qsizetype data) {
                     putLittleEndian32(content, data - 4, 0xFFFFFFF0u);
                     putLittleEndian32(content, 4, 0xFFFFFFF0u);
                 });
    makeLyingWav(wav, base + "no channels.wav",
                 [](QByteArray &content, qsizetype format, qsizetype) {
                     content[format + 2] = 0;
                     content[format + 3] = 0;
                 });
    QVERIFY(QDir().mkdir(QFile::decodeName(base + "x.mp3")));
    QCOMPARE(::mkfifo((base + "y.mp3").constData(), 0600), 0);

    // One window and one device play the whole list, one entry after another.
    for (const Case &bad : cases)
        m_entries << pathOf(bad) << m_good;
    QFile playlist(m_dir.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    for (const QByteArray &entry : std::as_const(m_entries))
        QCOMPARE(playlist.write(entry + '\n'), entry.size() + 1);
    playlist.close();
    auto device = std::make_unique<GstMediaDevice>("fakesink sync=true");
    m_device = device.get();
    m_window = std::make_unique<TForm1>(std::move(device), m_dialogs, QFile::encodeName(dir));
    QCOMPARE(m_window->fileCount(), m_entries.size());
    m_window->povt->setChecked(false);
}

void TestBadMedia::cleanupTestCase()
{
    m_window.reset();
}

void TestBadMedia::eachPlaysOrFails_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<Outcome>("outcome");
    for (int i = 0; i < int(std::size(cases)); ++i)
        QTest::newRow(cases[i].name) << 2 * i << cases[i].outcome;
}

void TestBadMedia::eachPlaysOrFails()
{
    QFETCH(int, row);
    QFETCH(Outcome, outcome);
    QVERIFY(m_window);
    TForm1 &window = *m_window;
    const QByteArray path = m_entries[row];
    m_dialogs.messages.clear();

    window.selectRow(row);
    QElapsedTimer opening;
    opening.start();
    window.ListBox1DblClick();
    QVERIFY2(opening.elapsed() < openBoundMs, qPrintable(QString::number(opening.elapsed())));
    QCOMPARE(m_device->fileName(), path);

    if (outcome == Outcome::Fails) {
        QCOMPARE(m_dialogs.texts(), QStringList{openFailureText});
        QCOMPARE(m_device->deviceId(), uint16_t(0));
        // The device is not stuck: the next entry plays.
        window.selectRow(row + 1);
        window.ListBox1DblClick();
        QCOMPARE(m_dialogs.messages.size(), 1);
    } else {
        QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.texts().join('\n')));
        QVERIFY(m_device->deviceId() != 0);
        // It plays to its end, and the window goes on to the next entry by itself (a
        // deadline only: a busy machine can take several seconds for a short file).
        QTRY_COMPARE_WITH_TIMEOUT(m_device->fileName(), m_good, 30000);
        QVERIFY2(m_dialogs.messages.isEmpty(), qPrintable(m_dialogs.texts().join('\n')));
    }
    QCOMPARE(m_device->fileName(), m_good);
    QCOMPARE(window.selectedRow(), row + 1);
    QVERIFY(m_device->deviceId() != 0);
    QVERIFY(window.TrackBar2->isEnabled());
    window.stopClick();
}

QTEST_MAIN(TestBadMedia)
#include "tst_badmedia.moc"
