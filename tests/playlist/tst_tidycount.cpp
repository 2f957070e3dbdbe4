// The count behind the list's tidy items, without a window: the index of the
// entries met first growing past the lines it was made for, a count that
// stops at the end it was given while lines are appended behind it and takes
// them on later, a line too long for a path, a long file counted in slices,
// files under a folder that is gone, and a stopped count.
#include "core/apperror.h"
#include "playlist/playlistfile.h"
#include "playlist/repeatindex.h"
#include "playlist/tidytally.h"
#include "testfiles.h"

#include <atomic>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Rows = QList<qsizetype>;

// Paths that count as gone: those containing "gone".
bool goneByName(const QByteArray &path)
{
    return path.contains("gone");
}

bool appendTo(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(content) == content.size();
}

size_t sameHash(QByteArrayView)
{
    return 7;
}

// `count` lines "/m/<i>.mp3" from `first` on.
QByteArray numberedLines(int first, int count)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += "/m/" + QByteArray::number(i) + ".mp3\n";
    return lines;
}

} // namespace

class TestTidyCount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void indexGrowsPastTheLinesItWasMadeFor_data();
    void indexGrowsPastTheLinesItWasMadeFor();
    void countStopsAtItsEndAndTakesAppendsOn_data();
    void countStopsAtItsEndAndTakesAppendsOn();
    void longFileCountedInSlices();
    void filesUnderAFolderThatIsGone();
    void stoppedCountRaises_data();
    void stoppedCountRaises();
};

// An index made for 10 lines, fed 40 different entries and then each again,
// twice: every first is new, every repeat names its first, whatever the hash.
void TestTidyCount::indexGrowsPastTheLinesItWasMadeFor_data()
{
    QTest::addColumn<bool>("colliding");
    QTest::newRow("Qt's hash") << false;
    QTest::newRow("every entry hashed alike") << true;
}

void TestTidyCount::indexGrowsPastTheLinesItWasMadeFor()
{
    QFETCH(bool, colliding);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, numberedLines(0, 40) + numberedLines(0, 40) + numberedLines(0, 40)));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    const FileHandle file = playlist.openUnchanged();
    RepeatIndex index(file.fd(), 10, playlist.path(), RepeatIndex::Numbers::Kept, nullptr,
                      colliding ? &sameHash : nullptr);
    Rows found;
    playlist.scanEntries(file, [&](qsizetype, qint64 offset, QByteArrayView entry) {
        found << index.earlierCopy(entry, offset);
    });
    Rows expected(40, -1);
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < 40; ++i)
            expected << i;
    }
    QCOMPARE(found, expected);
    QCOMPARE(index.firsts(), qsizetype(40));
}

// The file as counted, what is appended after the count was made (before it
// ran), and the counts at the first end and after the appended lines.
void TestTidyCount::countStopsAtItsEndAndTakesAppendsOn_data()
{
    QTest::addColumn<QByteArray>("counted");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<Rows>("before");
    QTest::addColumn<Rows>("after");

    QTest::newRow("an append of a repeat and a missing file")
        << QByteArray("/m/a.mp3\n/gone/b.mp3\n") << QByteArray("/m/a.mp3\n/gone/c.mp3\n")
        << Rows{0, 1} << Rows{1, 2};
    QTest::newRow("a last line without its end, given it by the append")
        << QByteArray("\n/m/a.mp3\n/m/b.mp3") << QByteArray("\n/m/b.mp3\n/m/c.mp3\n") << Rows{0, 0}
        << Rows{1, 0};
    QTest::newRow("more lines appended than the index was made for")
        << numberedLines(0, 10) << numberedLines(10, 40) + numberedLines(5, 3) << Rows{0, 0}
        << Rows{3, 0};
    QTest::newRow("lines too long for a path: missing, and no repeats")
        << QByteArray(70000, 'a') + "\n/m/x.mp3\n"
        << QByteArray(70000, 'a') + "\n/m/x.mp3\n" + QByteArray(5000, 'g') << Rows{0, 1}
        << Rows{1, 3};
    // As the list's load and the tidy-up read them: 4,096 bytes are one more
    // than a path holds, 4,095 and the '\r' a line end drops are a path.
    QTest::newRow("a line of 4096 bytes is too long for a path, one of 4095 and '\\r' is not")
        << QByteArray(4096, 'a') + '\n' + QByteArray(4096, 'a') + '\n'
        << QByteArray(4095, 'b') + "\r\n" + QByteArray(4095, 'b') + '\n'
        << Rows{0, 2} << Rows{1, 2};
}

void TestTidyCount::countStopsAtItsEndAndTakesAppendsOn()
{
    QFETCH(QByteArray, counted);
    QFETCH(QByteArray, appended);
    QFETCH(Rows, before);
    QFETCH(Rows, after);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, counted));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    TidyTally tally(playlist.openUnchanged(), playlist.path(), playlist.lineCount());
    // An import appends while the count of the file as loaded runs.
    QVERIFY(appendTo(path, appended));
    tally.countTo(playlist.byteSize(), goneByName);
    QCOMPARE((Rows{tally.counts().repeats, tally.counts().missing}), before);
    QCOMPARE(tally.end(), qint64(counted.size()));

    tally.countTo(qint64(counted.size() + appended.size()), goneByName);
    QCOMPARE((Rows{tally.counts().repeats, tally.counts().missing}), after);
    QCOMPARE(tally.end(), qint64(counted.size() + appended.size()));
}

// Over 8 MiB, the missing files are counted in slices cut at line starts:
// each line is looked at once, wherever the cuts fall.
void TestTidyCount::longFileCountedInSlices()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QByteArray content;
    const QByteArray padding(40, 'x');
    for (int i = 0; i < 200000; ++i)
        content += (i % 4 == 0 ? "/gone/" : "/m/") + QByteArray::number(i) + padding + '\n';
    for (int i = 0; i < 1000; ++i)
        content += (i % 4 == 0 ? "/gone/" : "/m/") + QByteArray::number(i) + padding + '\n';
    QVERIFY(content.size() > (8 << 20));
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), content));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    TidyTally tally(playlist.openUnchanged(), playlist.path(), playlist.lineCount());
    std::atomic<int> asked{0};
    tally.countTo(playlist.byteSize(), [&asked](const QByteArray &path) {
        ++asked;
        return goneByName(path);
    });
    QCOMPARE(asked.load(), 201000);
    QCOMPARE(tally.counts().repeats, qsizetype(1000));
    QCOMPARE(tally.counts().missing, qsizetype(50250));
}

// Asked of the disk: once a file and its folder are found gone, the next
// files of that folder are gone too; a folder whose name only begins alike
// is another folder.
void TestTidyCount::filesUnderAFolderThatIsGone()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray root = QFile::encodeName(home.path());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("here")));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("gone2")));
    QVERIFY(writeFile(home.filePath(QStringLiteral("here/a.mp3")), "a"));
    QVERIFY(writeFile(home.filePath(QStringLiteral("gone2/e.mp3")), "e"));
    QByteArray content;
    for (const char *name : {"here/a.mp3", "here/b.mp3", "gone/c.mp3", "gone/d.mp3", "gone2/e.mp3",
                             "gone/f.mp3", "here/a.mp3"})
        content += root + '/' + name + '\n';
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), content));
    PlaylistFile playlist(root);
    playlist.load();
    TidyTally tally(playlist.openUnchanged(), playlist.path(), playlist.lineCount());
    tally.countTo(playlist.byteSize(), {});
    QCOMPARE(tally.counts().repeats, qsizetype(1));
    QCOMPARE(tally.counts().missing, qsizetype(4));
}

// A short file, and one long enough for helper threads, which are joined
// before the count raises.
void TestTidyCount::stoppedCountRaises_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("short") << 100;
    QTest::newRow("with helpers") << 800000;
}

void TestTidyCount::stoppedCountRaises()
{
    QFETCH(int, lines);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), numberedLines(0, lines)));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    TidyTally tally(playlist.openUnchanged(), playlist.path(), playlist.lineCount());
    const std::atomic<bool> cancel{true};
    QVERIFY_THROWS_EXCEPTION(EInOutError, tally.countTo(playlist.byteSize(), goneByName, &cancel));
}

QTEST_GUILESS_MAIN(TestTidyCount)
#include "tst_tidycount.moc"
