// Taking repeats and missing files out of the playlist file, without a
// window: what stays, in order and byte for byte, how many went, where the
// followed rows (playing, queued, selected) are afterwards, what the count for
// the list's menu finds, and a program killed in the middle of the rewrite.
#include "core/apperror.h"
#include "playlist/playlistfile.h"
#include "playlist/playlisttidy.h"
#include "playlist/playlistundo.h"
#include "playlist/repeatindex.h"
#include "playlist/tidytally.h"
#include "testfiles.h"

#include <csignal>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = PlaylistTidy::Kind;
using Rows = QList<qsizetype>;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Paths that count as gone: those containing "gone".
bool goneByName(const QByteArray &path)
{
    // Looks only at the name and never at the disk, so the rows decide what is missing and no
    // music files have to be made.
    return path.contains("gone");
}

// The child side of killedDuringTheRewrite(): the steps the window takes for
// a tidy-up of missing files, killed once `killAt` entries were looked at.
constexpr char childHomeVariable[] = "OSTREL_TIDY_CHILD_HOME";
// Large enough for rewritten entries to reach the disk before the kill: about 40000 of the 60000
// stay, at some 46 bytes each, which makes roughly 1.8 MB.
constexpr int killAt = 60000;

// Runs in the second process that killedDuringTheRewrite() starts. The kill comes inside write(),
// so finishRemoval(), whose argument is that call, is never entered and the old playlist is not
// replaced.
int runKilledChild()
{
    PlaylistFile playlist(qgetenv(childHomeVariable));
    playlist.load();
    PlaylistUndo undo(playlist);
    playlist.beginRemoval();
    undo.keepBeforeReplacing();
    int looked = 0;
    PlaylistTidy tidy(Kind::MissingFiles, [&looked](const QByteArray &path) {
        // SIGKILL can't be caught, so no destructor runs and nothing tidies up the temporary file
        // or the old file's second name. An exception or exit() here would give the code a chance
        // to clean up, which is not the case under test.
        if (++looked == killAt)
            ::raise(SIGKILL);
        return goneByName(path);
    });
    PlaylistTidy::Outcome outcome;
    playlist.finishRemoval(tidy.write(playlist, {}, &outcome));
    // Getting here gives a normal exit, which the parent's check for CrashExit turns into a failed
    // test.
    return 3; // never killed
}

} // namespace

// Qt Test calls a slot ending in _data before the test of the same name, then runs that test once
// for each row. Each run makes its own temporary directory, so no test sees a playlist left by
// another.
class TestPlaylistTidy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tidyRewritesTheFile_data();
    void tidyRewritesTheFile();
    void collidingEntriesAreComparedWhole_data();
    void collidingEntriesAreComparedWhole();
    void countsWhatEachKindTakesOut_data();
    void countsWhatEachKindTakesOut();
    void cancelledRewriteLeavesTheFile();
    void undoBringsBackTheListBeforeTheTidy();
    void killedDuringTheRewrite();
};

// Content before, kind, rows followed; content after, how many went, and the
// followed rows' new rows and places.
void TestPlaylistTidy::tidyRewritesTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    // Kind travels as an int and is cast back where the test builds its PlaylistTidy.
    QTest::addColumn<int>("kind");
    QTest::addColumn<Rows>("follow");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<qsizetype>("removed");
    // The row is where the followed entry, or the first copy of it, stands in the new list, or -1
    // if it is gone. The place is how many kept entries came before its old position, so it is
    // meaningful even for a row that went.
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Rows>("places");

    const int repeats = int(Kind::Repeats);
    const int missing = int(Kind::MissingFiles);
    QTest::newRow("no repeats") << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n") << repeats
                                << Rows{1} << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n")
                                << qsizetype(0) << Rows{1} << Rows{1};
    // Row 5 is the third "/m/a.mp3". Its first copy is row 1 of the new list, and two kept entries
    // stood before it, hence row 1 and place 2.
    QTest::newRow("all repeats, the first of each stays in order")
        << QByteArray("/m/b.mp3\n/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n") << repeats
        << Rows{0, 5} << QByteArray("/m/b.mp3\n/m/a.mp3\n") << qsizetype(4) << Rows{0, 1}
        << Rows{0, 2};
    QTest::newRow("the playing entry is a repeat: it follows its first copy")
        << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n/m/b.mp3\n/m/d.mp3\n") << repeats
        << Rows{3, 4, 2} << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n/m/d.mp3\n") << qsizetype(1)
        << Rows{1, 3, 2} << Rows{3, 3, 2};
    // One '\r' before the '\n' belongs to the line end, so the third line repeats the second. With
    // two, one stays in the entry, which makes the fourth line a new entry and the fifth its
    // repeat. Blank lines are entries too, and the second one goes: eight lines become five.
    QTest::newRow("byte for byte: case, a '\\r' kept by its line, a blank")
        << QByteArray("/m/A.mp3\n/m/a.mp3\n/m/a.mp3\r\n/m/a.mp3\r\r\n/m/a.mp3\r\r\n/m/a.mp3 \n\n\n")
        << repeats << Rows{} << QByteArray("/m/A.mp3\n/m/a.mp3\n/m/a.mp3\r\r\n/m/a.mp3 \n\n")
        << qsizetype(3) << Rows{} << Rows{};
    // The unended third line is still an entry, and repeats the first one although its bytes in
    // the file lack the '\n'.
    QTest::newRow("last line without its end")
        << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/a.mp3") << repeats << Rows{2}
        << QByteArray("/m/a.mp3\n/m/b.mp3\n") << qsizetype(1) << Rows{0} << Rows{2};
    QTest::newRow("nothing missing")
        << QByteArray("/m/a.mp3\n/m/b.mp3\n") << missing << Rows{1}
        << QByteArray("/m/a.mp3\n/m/b.mp3\n") << qsizetype(0) << Rows{1} << Rows{1};
    // Rows 1 and 3 are gone, with one and two kept entries before them. Row 4 stays and moves up
    // to 2.
    QTest::newRow("missing files, the playing one among them")
        << QByteArray("/m/a.mp3\n/gone/b.mp3\n/m/c.mp3\n/gone/d.mp3\n/m/e.mp3\n") << missing
        << Rows{1, 3, 4} << QByteArray("/m/a.mp3\n/m/c.mp3\n/m/e.mp3\n") << qsizetype(2)
        << Rows{-1, -1, 2} << Rows{1, 2, 2};
    // A followed row of -1 stands for nothing followed. It must stay -1, with place 0, and not be
    // used as an index.
    QTest::newRow("every file missing")
        << QByteArray("/gone/a.mp3\n/gone/b.mp3\n") << missing << Rows{1, -1} << QByteArray()
        << qsizetype(2) << Rows{-1, -1} << Rows{0, 0};
    // Unlike with repeats, the first copy has no privilege here: each entry is judged by its own
    // path, so both copies go.
    QTest::newRow("missing repeats all go")
        << QByteArray("/gone/a.mp3\n/m/b.mp3\n/gone/a.mp3\n") << missing << Rows{2}
        << QByteArray("/m/b.mp3\n") << qsizetype(2) << Rows{-1} << Rows{1};
}

void TestPlaylistTidy::tidyRewritesTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(int, kind);
    QFETCH(Rows, follow);
    QFETCH(QByteArray, after);
    QFETCH(qsizetype, removed);
    QFETCH(Rows, rows);
    QFETCH(Rows, places);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, before));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    playlist.beginRemoval();
    PlaylistTidy::Outcome outcome;
    // Results come back in the order of this vector, which is how they are matched with the
    // expected rows and places below.
    const std::vector<qsizetype> followed(follow.begin(), follow.end());
    // The callback is passed for both kinds. No row for repeats holds a path with "gone" in it, so
    // it can't change what those rows expect.
    const NameList names = playlist.finishRemoval(
        PlaylistTidy(Kind(kind), goneByName).write(playlist, followed, &outcome));

    QCOMPARE(readFile(path), after);
    QCOMPARE(outcome.removed, removed);
    // Counting '\n' gives the number of entries because each expected content ends its last line,
    // and an empty one gives 0.
    QCOMPARE(names.size(), qsizetype(after.count('\n')));
    QCOMPARE(playlist.lineCount(), qsizetype(after.count('\n')));
    // Checked before the loop, since a failed QCOMPARE leaves the test and so keeps the indexing
    // below within the vector.
    QCOMPARE(qsizetype(outcome.followed.size()), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(outcome.followed[size_t(i)].row, rows[i]);
        QCOMPARE(outcome.followed[size_t(i)].place, places[i]);
    }
    // The new file is the one the object reads now.
    QVERIFY(playlist.isUnchanged());
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("o_temp.ini"))));
}

// Every entry hashed alike: only reading the earlier line back tells a repeat
// from another entry. The number each line gets from the index: its own
// (counted over the firsts) or that of its earlier copy.
void TestPlaylistTidy::collidingEntriesAreComparedWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Rows>("numbers");

    // The third entry is the start of the first, and the fourth is the first with one more byte. A
    // comparison that ignored the lengths would take them for repeats.
    QTest::newRow("distinct") << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/a.mp\n/m/a.mp33\n")
                              << Rows{0, 1, 2, 3};
    // The last entry gets 2, not its line number 4, because only firsts are counted.
    QTest::newRow("repeats among them")
        << QByteArray("/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n") << Rows{0, 1, 0, 1, 2};
    // The last line has a '\r' but no '\n', and the '\r' is dropped there as well, so it matches
    // entry 0.
    QTest::newRow("the '\\r' a line end drops, and one it keeps")
        << QByteArray("/m/a.mp3\r\n/m/a.mp3\n/m/a.mp3\r\r\n/m/a.mp3\r\r\n/m/a.mp3\r")
        << Rows{0, 0, 1, 1, 0};
    QTest::newRow("blank lines") << QByteArray("\n\r\n/m/a.mp3\n\n") << Rows{0, 0, 1, 0};
}

void TestPlaylistTidy::collidingEntriesAreComparedWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(Rows, numbers);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), content));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    // The index works on this handle's descriptor, so the handle has to outlive it. The scan uses
    // the same handle, which keeps the offsets and the lines read back in one file.
    const FileHandle file = playlist.openUnchanged();
    // The constant hash makes every entry a candidate for every other, and Numbers::Kept lets
    // earlierCopy() answer with the earlier entry's number.
    RepeatIndex index(file.fd(), playlist.lineCount(), playlist.path(), RepeatIndex::Numbers::Kept,
                      nullptr, [](QByteArrayView) { return size_t(7); });
    Rows found;
    playlist.scanEntries(file, [&](qsizetype, qint64 offset, QByteArrayView entry) {
        const qsizetype earlier = index.earlierCopy(entry, offset);
        // A negative answer means a first, which the index has by then already counted, so its
        // number is firsts() - 1: for the third distinct entry, 3 - 1 = 2.
        found << (earlier >= 0 ? earlier : index.firsts() - 1);
    });
    QCOMPARE(found, numbers);
}

void TestPlaylistTidy::countsWhatEachKindTakesOut_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qsizetype>("repeats");
    QTest::addColumn<qsizetype>("missing");

    QTest::newRow("empty") << QByteArray() << qsizetype(0) << qsizetype(0);
    QTest::newRow("nothing to take out")
        << QByteArray("/m/a.mp3\n/m/b.mp3\n") << qsizetype(0) << qsizetype(0);
    // Only the copies after the first count, so three copies give 2.
    QTest::newRow("three copies") << QByteArray("/m/a.mp3\n/m/a.mp3\n/m/b.mp3\n/m/a.mp3\n")
                                  << qsizetype(2) << qsizetype(0);
    QTest::newRow("a '\\r' kept by its line is another entry")
        << QByteArray("/m/a.mp3\r\r\n/m/a.mp3\n") << qsizetype(0) << qsizetype(0);
    // The two counts are independent: the second "/gone/a.mp3" is in both. Each tells what its own
    // kind would take out, so they must not be added up.
    QTest::newRow("missing, one of them repeated")
        << QByteArray("/gone/a.mp3\n/m/b.mp3\n/gone/a.mp3\n/gone/c.mp3") << qsizetype(1)
        << qsizetype(3);
}

void TestPlaylistTidy::countsWhatEachKindTakesOut()
{
    QFETCH(QByteArray, content);
    QFETCH(qsizetype, repeats);
    QFETCH(qsizetype, missing);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeFile(home.filePath(QStringLiteral("o_playlist.ini")), content));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    TidyTally tally(playlist.openUnchanged(), playlist.path(), playlist.lineCount());
    // Given the whole byte size, one call covers the file and yields both counts.
    tally.countTo(playlist.byteSize(), goneByName);
    const PlaylistTidy::Counts counts = tally.counts();
    QCOMPARE(counts.repeats, repeats);
    QCOMPARE(counts.missing, missing);
}

void TestPlaylistTidy::cancelledRewriteLeavesTheFile()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Holds a repeat, so a rewrite that ignored the cancelling would change the file and be
    // noticed.
    const QByteArray content("/m/a.mp3\n/m/a.mp3\n/m/b.mp3\n");
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, content));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    playlist.beginRemoval();
    // Set before write() starts, so the outcome doesn't depend on timing.
    const std::atomic<bool> cancel{true};
    PlaylistTidy::Outcome outcome;
    QVERIFY_THROWS_EXCEPTION(EInOutError,
                             PlaylistTidy(Kind::Repeats).write(playlist, {}, &outcome, &cancel));
    // Ends what beginRemoval() began when there is no new file to hand to finishRemoval().
    playlist.abandonRemoval();
    QCOMPARE(readFile(path), content);
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("o_temp.ini"))));
    QVERIFY(playlist.isUnchanged());
}

// The old file keeps its second name through the tidy, and comes back once.
void TestPlaylistTidy::undoBringsBackTheListBeforeTheTidy()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray content("/m/a.mp3\n/m/a.mp3\n/m/b.mp3\n");
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, content));
    PlaylistFile playlist(QFile::encodeName(home.path()));
    playlist.load();
    PlaylistUndo undo(playlist);
    playlist.beginRemoval();
    // Has to come before the rewrite, while the playlist's name still leads to the old file. The
    // answer is handed to replaced() once the new list is in place.
    const bool kept = undo.keepBeforeReplacing();
    QVERIFY(kept);
    PlaylistTidy::Outcome outcome;
    playlist.finishRemoval(PlaylistTidy(Kind::Repeats).write(playlist, {}, &outcome));
    undo.replaced(kept);
    QCOMPARE(readFile(path), QByteArray("/m/a.mp3\n/m/b.mp3\n"));

    QVERIFY(undo.canRestore());
    QVERIFY(undo.restore());
    QCOMPARE(readFile(path), content);
    // Restoring uses up the kept file, so a second undo is not offered.
    QVERIFY(!undo.canRestore());
    QVERIFY(!QFile::exists(home.filePath(QString::fromLatin1(PlaylistUndo::fileName))));
}

// Killed while the new file is half written: the playlist is the old one,
// whole, and what is left beside it is only the half-written temporary file
// (which the next start removes) and the old file's second name, which the
// next start does not offer and removes.
void TestPlaylistTidy::killedDuringTheRewrite()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QByteArray content;
    // The 1000 entries past killAt make sure the kill comes with part of the list still unread.
    // Every third entry, from 0 on, is a missing one.
    for (int i = 0; i < killAt + 1000; ++i)
        content += "/home/listener/Music/" + QByteArray(i % 3 ? "m" : "gone") + "/track number " +
                   QByteArray::number(i) + ".mp3\n";
    const QString path = home.filePath(QStringLiteral("o_playlist.ini"));
    QVERIFY(writeFile(path, content));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childHomeVariable), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test program again; the variable set above makes its main() take the
    // child's path.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(readFile(path), content);
    const QString temp = home.filePath(QStringLiteral("o_temp.ini"));
    // Without this the checks that follow would also pass for a child killed before it wrote
    // anything, and prove nothing about a half-done rewrite.
    QVERIFY2(QFileInfo(temp).size() > 0, "the kill came before the rewrite had begun");

    PlaylistFile playlist(QFile::encodeName(home.path()));
    // From here on the steps are those of the next start, with new objects that know of the killed
    // run only through what it left on disk.
    playlist.removeStaleTemp();
    QCOMPARE(playlist.load().names.size(), qsizetype(killAt + 1000));
    PlaylistUndo undo(playlist);
    undo.resume();
    QVERIFY(!undo.canRestore());
    QVERIFY(!QFile::exists(home.filePath(QString::fromLatin1(PlaylistUndo::fileName))));
    QVERIFY(!QFile::exists(temp));
    // Compared once more after the cleaning up: removing the second name and the temporary file
    // must not touch the playlist itself.
    QCOMPARE(readFile(path), content);
}

int main(int argc, char *argv[])
{
    // Must come before the tests are run, or the child would run them all and start a child of its
    // own.
    if (qEnvironmentVariableIsSet(childHomeVariable))
        return runKilledChild();
    // Has to exist before the tests, as applicationFilePath() needs it to find the program to
    // start.
    QCoreApplication app(argc, argv);
    TestPlaylistTidy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playlisttidy.moc"
