// Missing playlist entries found again under the folder the music was moved to.
#include "bytenamedtempdir.h"
#include "core/apperror.h"
#include "core/filehandle.h"
#include "playlist/movedfilefinder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of the moved tree: its path below the new folder and its size.
struct TreeFile {
    QByteArray path;
    // Most rows give the path alone and get an empty file.
    qint64 size = 0;
};

// Copies the names into a list that QCOMPARE can compare. An entry without a new path stays in its
// place as an empty one.
QByteArrayList listOf(const NameList &names)
{
    QByteArrayList list;
    for (qsizetype i = 0; i < names.size(); ++i)
        list.append(names.at(i).toByteArray());
    return list;
}

// Made with the system's calls, which take names as bytes, whatever their encoding.
bool createFile(const QByteArray &path, qint64 size)
{
    // Makes each folder on the way, starting after the root's slash: for "/t/new/A/x.mp3" these
    // are "/t", "/t/new" and "/t/new/A". One that exists already is no failure, as files share
    // folders.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    const FileHandle file = FileHandle::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate gives the file its size without writing any data.
    return file.isValid() && ::ftruncate(file.fd(), size) == 0;
}

} // namespace

// Lets a test table hold such a list in a column. The macro specialises a template of Qt, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<TreeFile>)

class TestMovedFileFinder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the new folder is created. Nothing exists below m_old, so the entries given there
    // really are missing.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_old = QFile::encodeName(m_dir->path()) + "/old";
        m_new = QFile::encodeName(m_dir->path()) + "/new";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_new)));
    }

    void findsMovedEntries_data();
    void findsMovedEntries();
    void looksOnlyForMissingEntries();
    void walksLinkedFolderLoopOnce();
    void takesLinksToFiles();
    void tellsWhichEntriesAreMissing();
    void refusesFolderThatCannotBeOpened();
    void stopsWhenCancelled();

private:
    // Takes paths below the old folder and marks all of them as missing. The new folder is passed
    // with a slash at its end, while other tests pass it without: the paths found must not get a
    // doubled slash.
    Relocation find(const QByteArrayList &oldPaths) const
    {
        NameList entries;
        for (const QByteArray &path : oldPaths)
            entries.append(m_old + '/' + path);
        return MovedFileFinder(m_new + '/')
            .find(entries, std::vector<bool>(size_t(entries.size()), true));
    }
    QByteArrayList belowNew(const QByteArrayList &paths) const
    {
        QByteArrayList full;
        // An empty path stands for an entry that stays missing. It must stay empty and not become
        // the folder itself.
        for (const QByteArray &path : paths)
            full.append(path.isEmpty() ? QByteArray() : m_new + '/' + path);
        return full;
    }

    std::optional<ByteNamedTempDir> m_dir; // a fresh one for every test
    QByteArray m_old;
    QByteArray m_new;
};

void TestMovedFileFinder::findsMovedEntries_data()
{
    QTest::addColumn<QList<TreeFile>>("tree");
    QTest::addColumn<QByteArrayList>("entries"); // below the old folder, all missing
    QTest::addColumn<QByteArrayList>("found");   // below the new folder; empty: stays missing
    QTest::addColumn<int>("ambiguous");
    QTest::addColumn<int>("notFound");

    QTest::newRow("moved tree") << QList<TreeFile>{{"Music/A/B/1.mp3"}, {"Music/A/2.mp3"}}
                                << QByteArrayList{"Music/A/B/1.mp3", "Music/A/2.mp3"}
                                << QByteArrayList{"Music/A/B/1.mp3", "Music/A/2.mp3"} << 0 << 0;
    // The top folders differ, but the last two names, such as "A/1.mp3", still agree.
    QTest::newRow("renamed top folder")
        << QList<TreeFile>{{"Tunes/A/1.mp3"}, {"Tunes/B/2.mp3"}}
        << QByteArrayList{"Music/A/1.mp3", "Music/B/2.mp3"}
        << QByteArrayList{"Tunes/A/1.mp3", "Tunes/B/2.mp3"} << 0 << 0;
    // The candidate sharing the most names at the end wins: "Artist/Album/01 x.mp3" shares three,
    // "Album/01 x.mp3" two and "Other/01 x.mp3" one.
    QTest::newRow("trailing folders decide")
        << QList<TreeFile>{{"Other/01 x.mp3"}, {"Artist/Album/01 x.mp3"}, {"Album/01 x.mp3"}}
        << QByteArrayList{"Music/Artist/Album/01 x.mp3"} << QByteArrayList{"Artist/Album/01 x.mp3"}
        << 0 << 0;
    // Both files share only the last name with the entry. Their different sizes, 5 and 3, do not
    // settle it.
    QTest::newRow("tie stays missing") << QList<TreeFile>{{"B/x.mp3", 5}, {"C/x.mp3", 3}}
                                       << QByteArrayList{"A/x.mp3"} << QByteArrayList{""} << 1 << 0;
    QTest::newRow("nothing found") << QList<TreeFile>{{"A/y.mp3"}} << QByteArrayList{"A/x.mp3"}
                                   << QByteArrayList{""} << 0 << 1;
    QTest::newRow("non-UTF-8 names")
        << QList<TreeFile>{{"\xC0\xE1/\xFF\xFE.mp3"}} << QByteArrayList{"M/\xC0\xE1/\xFF\xFE.mp3"}
        << QByteArrayList{"\xC0\xE1/\xFF\xFE.mp3"} << 0 << 0;
    // The file shares one name with B/x.mp3 and two with A/x.mp3, so the second entry gets it. The
    // first counts as ambiguous, not as not found.
    QTest::newRow("one file for two old paths goes to the closer")
        << QList<TreeFile>{{"A/x.mp3"}} << QByteArrayList{"B/x.mp3", "A/x.mp3"}
        << QByteArrayList{"", "A/x.mp3"} << 1 << 0;
    // The same old path may take the same file twice; only different old paths compete for it.
    QTest::newRow("entry listed twice")
        << QList<TreeFile>{{"A/x.mp3"}} << QByteArrayList{"A/x.mp3", "A/x.mp3"}
        << QByteArrayList{"A/x.mp3", "A/x.mp3"} << 0 << 0;
    QTest::newRow("entry that ends in a slash (an empty name)")
        << QList<TreeFile>{{"A/x.mp3"}} << QByteArrayList{"A/", "A/x.mp3"}
        << QByteArrayList{"", "A/x.mp3"} << 0 << 1;
    // More names and tails than the tables first have room for; the list ends in
    // one found, so the new paths' last bytes are those of the buffer's end.
    QList<TreeFile> albums;
    QByteArrayList albumEntries{"Gone/none.mp3"};
    QByteArrayList albumFound{""};
    // Ten files go to each album: 5, for instance, becomes "Album 1/5.mp3". With the entry that
    // has no file there are 41 entries, 40 of them found.
    for (int i = 0; i < 40; ++i) {
        const QByteArray path =
            "Album " + QByteArray::number(i % 4) + "/" + QByteArray::number(i) + ".mp3";
        albums.append({path});
        albumEntries.append("Music/" + path);
        albumFound.append(path);
    }
    QTest::newRow("forty files in four albums") << albums << albumEntries << albumFound << 0 << 1;
    // The file would match by two names, so only its hidden parent folder keeps it from being
    // found.
    QTest::newRow("hidden folders not entered")
        << QList<TreeFile>{{".Trash/A/x.mp3"}} << QByteArrayList{"A/x.mp3"} << QByteArrayList{""}
        << 0 << 1;
    // The last name alone would match, as it does in the tie above, so the result shows that the
    // files of such a folder are not taken.
    QTest::newRow("folder with a line break")
        << QList<TreeFile>{{"A\nB/x.mp3"}} << QByteArrayList{"A/x.mp3"} << QByteArrayList{""} << 0
        << 1;
}

void TestMovedFileFinder::findsMovedEntries()
{
    QFETCH(QList<TreeFile>, tree);
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArrayList, found);
    QFETCH(int, ambiguous);
    QFETCH(int, notFound);
    for (const TreeFile &file : tree)
        QVERIFY(createFile(m_new + '/' + file.path, file.size));

    const Relocation relocation = find(entries);

    QCOMPARE(listOf(relocation.newPaths), belowNew(found));
    QCOMPARE(relocation.missing, entries.size());
    // Each missing entry ends up in exactly one of the three counts, so found is what the other
    // two leave.
    QCOMPARE(relocation.found, entries.size() - ambiguous - notFound);
    QCOMPARE(relocation.ambiguous, ambiguous);
    QCOMPARE(relocation.notFound, notFound);
    QVERIFY(!relocation.cancelled);
}

void TestMovedFileFinder::looksOnlyForMissingEntries()
{
    QVERIFY(createFile(m_new + "/A/x.mp3", 0));
    QVERIFY(createFile(m_new + "/A/y.mp3", 0));
    // Neither old path exists, but the first is flagged as present. The flags decide, not a
    // lookup: its place in the result stays empty and it is not counted.
    const Relocation relocation =
        MovedFileFinder(m_new).find({m_old + "/A/x.mp3", m_old + "/A/y.mp3"}, {false, true});
    QCOMPARE(listOf(relocation.newPaths), (QByteArrayList{"", m_new + "/A/y.mp3"}));
    QCOMPARE(relocation.missing, 1);
    QCOMPARE(relocation.found, 1);
}

void TestMovedFileFinder::walksLinkedFolderLoopOnce()
{
    QVERIFY(createFile(m_new + "/A/x.mp3", 0));
    // The link leads from A back to the new folder. Followed without end, it would show the same
    // file again as A/loop/A/x.mp3. The counts expect two folders, the new one and A, and one
    // file.
    QCOMPARE(::symlink("..", (m_new + "/A/loop").constData()), 0);
    const Relocation relocation = find({"A/x.mp3"});
    QCOMPARE(listOf(relocation.newPaths), belowNew({"A/x.mp3"}));
    QCOMPARE(relocation.foldersVisited, 2);
    QCOMPARE(relocation.filesSeen, 1);
}

void TestMovedFileFinder::takesLinksToFiles()
{
    QVERIFY(createFile(m_new + "/store/x.mp3", 0));
    QVERIFY(QDir().mkpath(QFile::decodeName(m_new + "/A")));
    // The link is taken under its own path: A/x.mp3 shares two names with the entry, the real file
    // in store only one. The second link leads nowhere and must not count as a file.
    QCOMPARE(::symlink("../store/x.mp3", (m_new + "/A/x.mp3").constData()), 0);
    QCOMPARE(::symlink("nowhere", (m_new + "/A/y.mp3").constData()), 0);
    const Relocation relocation = find({"A/x.mp3", "A/y.mp3"});
    QCOMPARE(listOf(relocation.newPaths), belowNew({"A/x.mp3", ""}));
}

void TestMovedFileFinder::tellsWhichEntriesAreMissing()
{
    // The last path goes through a regular file as if it were a folder; that counts as missing
    // too.
    QVERIFY(createFile(m_new + "/here.mp3", 0));
    const std::vector<bool> missing = MovedFileFinder::missingEntries(
        {m_new + "/here.mp3", m_new + "/gone.mp3", m_new + "/here.mp3/below.mp3"});
    QCOMPARE(missing, (std::vector<bool>{false, true, true}));
}

// The folder to search must itself open. If it does not, an error is raised, rather than a result
// with nothing found.
void TestMovedFileFinder::refusesFolderThatCannotBeOpened()
{
    const QByteArray folder = m_new + "/absent";
    try {
        MovedFileFinder(folder).find({m_old + "/x.mp3"}, {true});
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QCOMPARE(error.text(),
                 QStringLiteral("Не вдалося відкрити теку \"%1\": No such file or directory")
                     .arg(QString::fromUtf8(folder)));
    }
}

void TestMovedFileFinder::stopsWhenCancelled()
{
    QVERIFY(createFile(m_new + "/A/x.mp3", 0));
    // Set before the search starts. The finder gets only the address, so the flag is declared
    // first and outlives it.
    const std::atomic<bool> cancel{true};
    MovedFileFinder finder(m_new);
    finder.setCancelFlag(&cancel);
    const Relocation relocation = finder.find({m_old + "/A/x.mp3"}, {true});
    QVERIFY(relocation.cancelled);
    QCOMPARE(listOf(relocation.newPaths), QByteArrayList{""});
    // The file is there, but the search stopped before matching it: the entry counts as not found
    // and keeps its empty place in the result.
    QCOMPARE(relocation.notFound, 1);
}

QTEST_GUILESS_MAIN(TestMovedFileFinder)
#include "tst_movedfilefinder.moc"
