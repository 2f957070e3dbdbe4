/*
 * Tests the folder walk on a real tree of files, links and awkward names, first directly and then
 * through FolderImportJob. initTestCase() builds the tree once, the tests share it, and a direct
 * walk by collect() supplies the lines the job has to deliver. A folder that cannot be entered
 * does not stop root, so under root the test copies its own binary and runs it as an unprivileged
 * user. main() recognises that child by an environment variable, and the child prints its walk as
 * text for the parent to parse.
 */
#include "playlist/folderimportjob.h"
#include "playlist/foldertreewalker.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a walk gave, in a form that can cross a process boundary.
struct WalkOutcome {
    QList<QByteArray> lines;
    // After a child walk this holds just the fields that runWalkChild() prints. foldersVisited,
    // filesFound and errorText do not cross over.
    FolderWalkSummary summary;
};

// Every path a walk of `root` for `mask` hands out, in order.
QList<QByteArray> collect(const QByteArray &root, const QByteArray &mask,
                          FolderWalkSummary *summary = nullptr)
{
    QList<QByteArray> paths;
    // The handler fills a local list by reference, which works because the walk hands out its
    // paths before walk() returns.
    const FolderWalkSummary result = FolderTreeWalker(mask).walk(
        root, [&paths](QByteArray &&path) { paths.append(std::move(path)); });
    if (summary)
        *summary = result;
    return paths;
}

// The child side: walks the folder named in the environment and prints every path and
// the summary, hex-encoded so that any byte survives.
constexpr char childRootVariable[] = "OSTREL_WALK_CHILD_ROOT";
// Hex-encoded like the root. main() looks at the root variable alone to decide whether this is the
// child.
constexpr char childMaskVariable[] = "OSTREL_WALK_CHILD_MASK";

// Writes one record per line: a tag letter, a space and the value. Hex keeps a record on its line
// even when the path has a line break, as "a\n" becomes "610a". A new field needs a tag here and a
// case in parseChildOutput().
int runWalkChild()
{
    const QByteArray root = QByteArray::fromHex(qgetenv(childRootVariable));
    const QByteArray mask = QByteArray::fromHex(qgetenv(childMaskVariable));
    FolderWalkSummary summary;
    const QList<QByteArray> lines = collect(root, mask, &summary);
    for (const QByteArray &line : lines)
        std::printf("P %s\n", line.toHex().constData());
    for (const QByteArray &folder : summary.skippedFolders)
        std::printf("S %s\n", folder.toHex().constData());
    std::printf("F %lld\nD %lld\nE %d\nC %d\n", qlonglong(summary.lineBreakFiles),
                qlonglong(summary.lineBreakFolders), summary.rootErrno, int(summary.cancelled));
    return 0;
}

// Rebuilds the outcome from the tagged lines. P and S records are appended in the order they come,
// so the order of the walk survives; a line with an unknown tag is ignored.
WalkOutcome parseChildOutput(const QByteArray &output)
{
    WalkOutcome outcome;
    for (const QByteArray &line : output.split('\n')) {
        // Output that ends in a line break gives an empty last piece, for which line[0] would be
        // out of range.
        if (line.size() < 2)
            continue;
        // Drops the tag and the space: "E 2" leaves "2".
        const QByteArray value = line.mid(2);
        switch (line[0]) {
        case 'P':
            outcome.lines.append(QByteArray::fromHex(value));
            break;
        case 'S':
            outcome.summary.skippedFolders.append(QByteArray::fromHex(value));
            break;
        case 'F':
            outcome.summary.lineBreakFiles = value.toLongLong();
            break;
        case 'D':
            outcome.summary.lineBreakFolders = value.toLongLong();
            break;
        case 'E':
            outcome.summary.rootErrno = value.toInt();
            break;
        case 'C':
            outcome.summary.cancelled = value.toInt() != 0;
            break;
        }
    }
    return outcome;
}

// Creates an empty file, or empties one that is there. The POSIX call takes the name as bytes;
// going through QString would spoil names that are not UTF-8. If open() fails, close() is not
// reached.
bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Makes a single level and fails if the folder exists, so parents have to be made first.
bool makeFolder(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

// The target is stored as written. A relative one is resolved from the folder that holds the link,
// and it need not exist.
bool makeLink(const QByteArray &target, const QByteArray &path)
{
    return ::symlink(target.constData(), path.constData()) == 0;
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() before the tests and
// cleanupTestCase() after them. A slot ending in _data supplies the rows for the test of the same
// name.
class TestFolderTreeWalker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void naturalOrder_data();
    void naturalOrder();

    void walksTheTreeInOrder();
    void trailingSlashGivesTheSameLines();
    void rootSlashIsNotDoubled();
    void emptyMaskFindsNothingButVisitsEverything();
    void rootThatCannotBeOpened_data();
    void rootThatCannotBeOpened();
    void cancelHalfWay();

    void jobDeliversTheWalkInOrder();
    void jobStopsDeliveringWhenCancelled();
    void jobKeepsOrderAcrossANestedEventLoop();
    void jobReportsAFailedRoot();
    void jobRefusesASecondStartAndCanBeReused();
    void jobCanBeDestroyedWhileWalking();

private:
    // The shared tree sits one level below the temporary folder, so that "outside", the ordering
    // folders and the copied binary can lie next to it without turning up in its walks.
    QByteArray root() const { return m_base + "/music"; }
    WalkOutcome walkAsUnprivilegedUser(const QByteArray &folder, const QByteArray &mask);

    QTemporaryDir m_dir;
    // The temporary folder's path as file system bytes, ready for the POSIX calls and for
    // comparing with walked paths.
    QByteArray m_base;
    // Stays empty until the tree is built, which tells cleanupTestCase() that there is no mode to
    // restore.
    QByteArray m_locked;
};

void TestFolderTreeWalker::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    m_base = QFile::encodeName(m_dir.path());
    // The walk also runs as an unprivileged user, who must be able to reach the tree.
    QCOMPARE(::chmod(m_base.constData(), 0755), 0);

    const QByteArray r = root();
    // Parents stand before their children because makeFolder() makes one level at a time. "x.mp3"
    // is a folder whose name fits the mask: it has to be entered, not listed as a file.
    const QList<QByteArray> folders = {
        r,
        r + "/.hidden",
        r + "/bad\nfolder",
        r + "/links",
        r + "/locked",
        r + "/sub 2",
        r + "/sub 2/deeper",
        r + "/sub 10",
        r + "/Vol. 2",
        r + "/Vol. 2/2001.Live",
        r + "/x.mp3",
        r + "/Альбом",
        m_base + "/outside",
    };
    for (const QByteArray &folder : folders)
        QVERIFY2(makeFolder(folder), folder.constData());

    // Several of these must not come out of a "*.mp3" walk: names with a line feed or carriage
    // return, files inside ".hidden" or "bad\nfolder", and other extensions. The file
    // ".hidden.mp3" does come out; being hidden excludes a folder, not a file.
    const QList<QByteArray> files = {
        r + "/10 b.mp3",
        r + "/2 b.mp3",
        r + "/B.MP3",
        r + "/a.mp3",
        r + "/.hidden.mp3",
        r + "/\xc7\xe0.mp3",
        r + "/cover.jpg",
        r + "/README",
        r + "/noext",
        r + "/line\nbreak.mp3",
        r + "/cr\rname.mp3",
        r + "/notes\n.txt",
        r + "/.hidden/secret.mp3",
        r + "/bad\nfolder/q.mp3",
        r + "/locked/lost.mp3",
        r + "/sub 2/y.mp3",
        r + "/sub 2/deeper/z.mp3",
        r + "/sub 10/a.mp3",
        r + "/Vol. 2/track.mp3",
        r + "/Vol. 2/2001.Live/live.MP3",
        r + "/x.mp3/inside.mp3",
        r + "/Альбом/Пісня 10.mp3",
        r + "/Альбом/пісня 2.MP3",
        r + "/Альбом/Пісня 1.mp3",
        m_base + "/outside/ext.mp3",
    };
    for (const QByteArray &file : files)
        QVERIFY2(makeFile(file), file.constData());

    // Leads to a.mp3, which the walk also meets directly. Both paths are expected, so files are
    // not merged by what they point to.
    QVERIFY(makeLink("../a.mp3", r + "/links/song link.mp3"));
    QVERIFY(makeLink("../nowhere.mp3", r + "/links/dangling.mp3"));
    // From "links" this climbs two levels to the folder next to the tree. Its file is expected
    // under the link's path, as "links/outside/ext.mp3".
    QVERIFY(makeLink("../../outside", r + "/links/outside"));
    // Points back at the tree's root. A walk that followed it again would go round without end.
    QVERIFY(makeLink("..", r + "/sub 2/loop"));
    // Leads to "sub 10", which sorts before "x.mp3" and has been walked by then. Its file is
    // expected once, under its own path.
    QVERIFY(makeLink("../sub 10", r + "/x.mp3/back"));
    // The name fits "*.mp3", but a pipe is not a regular file and must not be listed.
    QCOMPARE(::mkfifo((r + "/pipe.mp3").constData(), 0644), 0);

    m_locked = r + "/locked";
    // Done last, since an ordinary user could not create "lost.mp3" in the folder once its mode is
    // 0.
    QCOMPARE(::chmod(m_locked.constData(), 0), 0);
}

// Gives the locked folder its mode back first, or an ordinary user could not empty it. FTW_DEPTH
// then reports a folder after its contents, so remove() finds it empty, and FTW_PHYS removes links
// themselves instead of following them. Whatever lies beside the tree is left to QTemporaryDir.
void TestFolderTreeWalker::cleanupTestCase()
{
    if (!m_locked.isEmpty())
        ::chmod(m_locked.constData(), 0755);
    // QTemporaryDir removes by decoded names and would leave the name that is not
    // UTF-8 behind; remove the tree by its bytes first.
    if (!m_base.isEmpty()) {
        ::nftw(
            root().constData(),
            [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
}

void TestFolderTreeWalker::naturalOrder_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");

    QTest::newRow("numbers by value") << QByteArray("2 x.mp3") << QByteArray("10 x.mp3");
    QTest::newRow("numbers inside") << QByteArray("track 9.mp3") << QByteArray("track 10.mp3");
    // Twenty and twenty-one digits: both values are too large for a 64-bit integer, so digit runs
    // cannot be compared by converting them to one.
    QTest::newRow("long numbers") << QByteArray("99999999999999999999")
                                  << QByteArray("100000000000000000000");
    // Both are 1 by value, so the tie has to be broken: the name with the extra zero goes first.
    QTest::newRow("leading zeros, same value") << QByteArray("01.mp3") << QByteArray("1.mp3");
    QTest::newRow("leading zeros, by value") << QByteArray("009.mp3") << QByteArray("10.mp3");
    QTest::newRow("case ignored") << QByteArray("a.mp3") << QByteArray("B.mp3");
    // Equal once case is ignored. Without a second comparison their order would depend on how the
    // system lists them.
    QTest::newRow("same but case") << QByteArray("A.mp3") << QByteArray("a.mp3");
    QTest::newRow("prefix first") << QByteArray("abc") << QByteArray("abcd");
    QTest::newRow("digits before letters") << QByteArray("9") << QByteArray("a");
    QTest::newRow("cyrillic case") << QByteArray("альбом") << QByteArray("Бум");
    QTest::newRow("ukrainian і after и") << QByteArray("Иван") << QByteArray("Ірина");
    // By code point ї (U+0457) comes after й (U+0439). This row and the next two fail unless the
    // Ukrainian letters are put in their alphabetical places.
    QTest::newRow("ukrainian і before й") << QByteArray("їжак") << QByteArray("йод");
    QTest::newRow("ukrainian є before ж") << QByteArray("Євген") << QByteArray("жук");
    QTest::newRow("ukrainian ґ before д") << QByteArray("ґанок") << QByteArray("дім");
    QTest::newRow("latin before cyrillic") << QByteArray("zebra") << QByteArray("абетка");
    QTest::newRow("invalid utf-8 by bytes") << QByteArray("\xc7\xe0") << QByteArray("\xc7\xe1");
}

void TestFolderTreeWalker::naturalOrder()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    // A folder's files come out in this order, whichever order the system lists them
    // in: the two files are made in both orders, in two folders.
    const QList<QList<QByteArray>> creationOrders{{first, second}, {second, first}};
    for (qsizetype i = 0; i < creationOrders.size(); ++i) {
        const QByteArray folder = m_base + "/order" + QByteArray::number(i);
        QVERIFY(makeFolder(folder));
        // Runs when a failed check leaves the function early too. Without it the next row could
        // not make its folders, as the same two names are used for each row.
        const auto removeFolder = qScopeGuard([&] {
            ::unlink((folder + '/' + first).constData());
            ::unlink((folder + '/' + second).constData());
            ::rmdir(folder.constData());
        });
        for (const QByteArray &name : creationOrders[i])
            QVERIFY(makeFile(folder + '/' + name));
        // The mask "*" lets in names without an extension, such as "9" and "abcd". The parentheses
        // keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(collect(folder, "*"),
                 (QList<QByteArray>{folder + '/' + first, folder + '/' + second}));
    }
}

WalkOutcome TestFolderTreeWalker::walkAsUnprivilegedUser(const QByteArray &folder,
                                                         const QByteArray &mask)
{
    WalkOutcome outcome;
    // In this branch the summary is complete, as it comes straight from the walk in this process.
    if (::geteuid() != 0) {
        // Permissions already stop this user at the locked folder.
        outcome.lines = collect(folder, mask, &outcome.summary);
        return outcome;
    }
    // Root enters any folder, whatever its mode: walk as "nobody" in a child process.
    // The binary is copied where that user may run it.
    const QString child = m_dir.path() + QStringLiteral("/walker-child");
    // The copy stays in the temporary folder, so a later call can use it again.
    if (!QFile::exists(child)) {
        if (!QFile::copy(QCoreApplication::applicationFilePath(), child) ||
            ::chmod(QFile::encodeName(child).constData(), 0755) != 0) {
            qWarning("could not copy the test binary for the child walk");
            return outcome;
        }
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Hex digits are plain ASCII, so the path passes through QString and the environment
    // unchanged, whatever bytes it has.
    environment.insert(QString::fromLatin1(childRootVariable), QString::fromLatin1(folder.toHex()));
    environment.insert(QString::fromLatin1(childMaskVariable), QString::fromLatin1(mask.toHex()));
    process.setProcessEnvironment(environment);
    // setpriv changes user and group, drops the supplementary groups and then becomes the child
    // program. A group kept from root could still open folders to it.
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), child});
    // Also catches a setpriv that did not start, for which waitForFinished() returns false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("child walk failed: %s", process.readAllStandardError().constData());
        // No errno has this value, so the caller's comparison with 0 fails at once and the broken
        // child is not taken for a walk that found nothing.
        outcome.summary.rootErrno = -1;
        return outcome;
    }
    return parseChildOutput(process.readAllStandardOutput());
}

void TestFolderTreeWalker::walksTheTreeInOrder()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv: no way to make a folder that cannot be entered");

    const QByteArray r = root();
    const WalkOutcome outcome = walkAsUnprivilegedUser(r, "*.mp3");
    // A folder's own files come first, then its subfolders, each group in natural order and each
    // subfolder finished before the next. So "sub 2/deeper" follows "sub 2/y.mp3" and precedes
    // "sub 10".
    const QList<QByteArray> expected = {
        r + "/.hidden.mp3",
        r + "/2 b.mp3",
        r + "/10 b.mp3",
        r + "/a.mp3",
        r + "/B.MP3",
        r + "/\xc7\xe0.mp3",
        r + "/links/song link.mp3",
        r + "/links/outside/ext.mp3",
        r + "/sub 2/y.mp3",
        r + "/sub 2/deeper/z.mp3",
        r + "/sub 10/a.mp3",
        r + "/Vol. 2/track.mp3",
        r + "/Vol. 2/2001.Live/live.MP3",
        r + "/x.mp3/inside.mp3",
        r + "/Альбом/Пісня 1.mp3",
        r + "/Альбом/пісня 2.MP3",
        r + "/Альбом/Пісня 10.mp3",
    };
    QCOMPARE(outcome.summary.rootErrno, 0);
    QCOMPARE(outcome.lines, expected);
    // A subfolder that cannot be opened is reported here while the walk goes on, and rootErrno
    // stays 0.
    QCOMPARE(outcome.summary.skippedFolders, QList<QByteArray>{r + "/locked"});
    // These are "line\nbreak.mp3" and "cr\rname.mp3". "notes\n.txt" has a line break as well but
    // fails the mask, so it is not counted.
    QCOMPARE(outcome.summary.lineBreakFiles, 2);
    // "bad\nfolder" is counted but not entered: its "q.mp3" appears neither in the lines nor in
    // the count of files.
    QCOMPARE(outcome.summary.lineBreakFolders, 1);
    QVERIFY(!outcome.summary.cancelled);
}

void TestFolderTreeWalker::trailingSlashGivesTheSameLines()
{
    FolderWalkSummary plain;
    FolderWalkSummary slashed;
    // Compared with another walk by the same user rather than a fixed list, since root also finds
    // "locked/lost.mp3".
    const QList<QByteArray> lines = collect(root(), "*.mp3", &plain);
    QVERIFY(!lines.isEmpty());
    // Two slashes, so that taking off just one is not enough: "music/" joined with "/a.mp3" would
    // still give "music//a.mp3".
    QCOMPARE(collect(root() + "//", "*.mp3", &slashed), lines);
    QCOMPARE(slashed.foldersVisited, plain.foldersVisited);
    for (const QByteArray &line : lines)
        QVERIFY2(!line.contains("//"), line.constData());
}

void TestFolderTreeWalker::rootSlashIsNotDoubled()
{
    // The file system root's subfolders are "/name", not "//name".
    std::atomic<bool> cancel{false};
    QList<QByteArray> folders;
    FolderTreeWalker walker("*.no-such-extension");
    walker.setCancelFlag(&cancel);
    // The first call is for "/" and the second for a folder below it. Raising the flag there ends
    // the walk before it spreads over the whole file system.
    walker.setFolderHandler([&](const QByteArray &folder) {
        folders.append(folder);
        if (folders.size() == 2)
            cancel = true;
    });
    const FolderWalkSummary summary = walker.walk("/", [](QByteArray &&) {});
    QCOMPARE(summary.rootErrno, 0);
    // Exactly two: after the flag is raised no further folder may be announced.
    QCOMPARE(folders.size(), 2);
    // The root must stay "/" even though trailing slashes are dropped from other paths.
    QCOMPARE(folders[0], QByteArray("/"));
    QVERIFY2(folders[1].startsWith('/') && !folders[1].startsWith("//"), folders[1].constData());
    QVERIFY(summary.cancelled);
}

void TestFolderTreeWalker::emptyMaskFindsNothingButVisitsEverything()
{
    FolderWalkSummary withMask;
    FolderWalkSummary empty;
    QVERIFY(!collect(root(), "*.mp3", &withMask).isEmpty());
    QVERIFY(collect(root(), "", &empty).isEmpty());
    // Nine folders below the root can be entered by any user: links, links/outside, sub 2, its
    // deeper, sub 10, Vol. 2, its 2001.Live, x.mp3 and Альбом. Root gets into "locked" as well,
    // hence a lower bound.
    QVERIFY(withMask.foldersVisited >= 9);
    QCOMPARE(empty.foldersVisited, withMask.foldersVisited);
    QCOMPARE(empty.filesFound, 0);
    // Names with line breaks are counted only if they fit the mask, so an empty mask gives 0
    // although the tree has three such files.
    QCOMPARE(empty.lineBreakFiles, 0);
}

void TestFolderTreeWalker::rootThatCannotBeOpened_data()
{
    // Holds the part of the path after m_base.
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << QByteArray("/nothing here") << ENOENT;
    QTest::newRow("a file") << QByteArray("/music/a.mp3") << ENOTDIR;
    // The path runs through a regular file, which gives ENOTDIR and not ENOENT.
    QTest::newRow("through a file") << QByteArray("/music/a.mp3/sub") << ENOTDIR;
}

void TestFolderTreeWalker::rootThatCannotBeOpened()
{
    QFETCH(QByteArray, folder);
    QFETCH(int, error);
    const QByteArray path = m_base + folder;
    FolderWalkSummary summary;
    QVERIFY(collect(path, "*.mp3", &summary).isEmpty());
    QCOMPARE(summary.rootErrno, error);
    QVERIFY2(summary.errorText.contains(QFile::decodeName(path)), qPrintable(summary.errorText));
    // A root that could not be opened does not count as visited.
    QCOMPARE(summary.foldersVisited, 0);
}

void TestFolderTreeWalker::cancelHalfWay()
{
    std::atomic<bool> cancel{false};
    QList<QByteArray> lines;
    FolderTreeWalker walker("*.mp3");
    walker.setCancelFlag(&cancel);
    const FolderWalkSummary summary = walker.walk(root(), [&](QByteArray &&path) {
        lines.append(path);
        // The flag goes up inside the handler for the eighth path, so the walk has to look at it
        // before handing out a ninth.
        if (lines.size() == 8)
            cancel = true;
    });
    QVERIFY(summary.cancelled);
    QCOMPARE(summary.filesFound, 8);
    // What arrived before the cancel is the beginning of the full walk, with nothing left out.
    // first(8) needs at least eight paths; the tree gives 17 or more.
    QCOMPARE(lines, collect(root(), "*.mp3").first(8));
}

void TestFolderTreeWalker::jobDeliversTheWalkInOrder()
{
    const QList<QByteArray> expected = collect(root(), "*.mp3");
    QVERIFY(expected.size() > 10);

    FolderImportJob job;
    // The last value caps the paths in one found(), as the size check below shows. Two is small
    // enough to split this tree into many batches.
    job.setBatching(0, 3, 2);
    QList<QByteArray> lines;
    int batches = 0;
    bool finishedSeen = false;
    bool foundAfterFinished = false;
    connect(&job, &FolderImportJob::found, this, [&](const QList<QByteArray> &paths) {
        // Inside the lambda a failed QVERIFY marks the test as failed but returns from the lambda
        // alone; the test function carries on.
        QVERIFY(!paths.isEmpty() && paths.size() <= 2);
        foundAfterFinished = foundAfterFinished || finishedSeen;
        lines += paths;
        ++batches;
    });
    // Created before start(), so that no signal can be missed.
    QSignalSpy finished(&job, &FolderImportJob::finished);
    connect(&job, &FolderImportJob::finished, this, [&] {
        finishedSeen = true;
        // A slot on finished() must already see the job as idle.
        QVERIFY(!job.isRunning());
    });

    QVERIFY(job.start(root(), "*.mp3"));
    QVERIFY(job.isRunning());
    // wait() runs the event loop, and the found() deliveries arrive during it.
    QVERIFY(finished.wait(30000));
    QCOMPARE(lines, expected);
    // With 17 paths the integer division asks for at least 8 batches; two to a batch really takes
    // 9.
    QVERIFY(batches >= expected.size() / 2);
    QVERIFY(!foundAfterFinished);
    QCOMPARE(finished.size(), 1);
    const auto summary = finished.at(0).at(0).value<FolderWalkSummary>();
    QVERIFY(!summary.cancelled);
    QCOMPARE(summary.filesFound, expected.size());
    QCOMPARE(job.deliveredCount(), expected.size());
    QCOMPARE(summary.lineBreakFiles, 2);
    QVERIFY(!job.isRunning());
}

void TestFolderTreeWalker::jobStopsDeliveringWhenCancelled()
{
    // The receiver cancels inside its first batch (as after a failed append): nothing
    // more arrives, though the worker has more on its way.
    FolderImportJob job;
    job.setBatching(0, 1, 1);
    QList<QByteArray> lines;
    connect(&job, &FolderImportJob::found, this, [&](const QList<QByteArray> &paths) {
        lines += paths;
        // Cancels from within the delivery itself, so the job has to check for it again before it
        // emits the next batch.
        job.cancel();
    });
    QSignalSpy finished(&job, &FolderImportJob::finished);
    QVERIFY(job.start(root(), "*.mp3"));
    QVERIFY(finished.wait(30000));
    // Keeps the event loop going a little after finished(), so that a late found() would be seen.
    QTest::qWait(50);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), collect(root(), "*.mp3").first());
    QCOMPARE(finished.size(), 1);
    // A cancelled job still reports finished(), once, with the cancelled mark in its summary.
    QVERIFY(finished.at(0).at(0).value<FolderWalkSummary>().cancelled);
    QCOMPARE(job.deliveredCount(), 1);
}

void TestFolderTreeWalker::jobKeepsOrderAcrossANestedEventLoop()
{
    // A slot that shows a modal box runs an event loop; the next batch must wait for it.
    FolderImportJob job;
    job.setBatching(0, 1, 1);
    QList<QByteArray> lines;
    bool inside = false;
    bool overlapped = false;
    bool finishedInside = false;
    connect(&job, &FolderImportJob::found, this, [&](const QList<QByteArray> &paths) {
        // True if a batch arrives while the first call is still waiting in its own loop.
        overlapped = overlapped || inside;
        lines += paths;
        // Only the first batch blocks. The 100 ms give the worker time to send more, which is what
        // tempts the job to deliver out of turn.
        if (lines.size() == 1) {
            inside = true;
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            inside = false;
        }
    });
    QSignalSpy finished(&job, &FolderImportJob::finished);
    // finished() has to wait for the blocked slot just as the next batch does.
    connect(&job, &FolderImportJob::finished, this, [&] { finishedInside = inside; });
    QVERIFY(job.start(root(), "*.mp3"));
    QVERIFY(finished.wait(30000));
    QVERIFY(!overlapped);
    QVERIFY(!finishedInside);
    QCOMPARE(lines, collect(root(), "*.mp3"));
}

void TestFolderTreeWalker::jobReportsAFailedRoot()
{
    FolderImportJob job;
    QSignalSpy found(&job, &FolderImportJob::found);
    QSignalSpy finished(&job, &FolderImportJob::finished);
    // start() accepts a folder that does not exist. The failure shows up in the summary of
    // finished(), with no found() before it.
    QVERIFY(job.start(m_base + "/nothing here", "*.mp3"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(found.size(), 0);
    const auto summary = finished.at(0).at(0).value<FolderWalkSummary>();
    QCOMPARE(summary.rootErrno, ENOENT);
    QVERIFY(!summary.errorText.isEmpty());
}

void TestFolderTreeWalker::jobRefusesASecondStartAndCanBeReused()
{
    FolderImportJob job;
    qint64 total = 0;
    connect(&job, &FolderImportJob::found, this,
            [&](const QList<QByteArray> &paths) { total += paths.size(); });
    QSignalSpy finished(&job, &FolderImportJob::finished);
    QVERIFY(job.start(root(), "*.mp3"));
    // The refused start must not disturb the walk in progress. No file in the tree is a "*.wav",
    // so a changed mask would show as a smaller total below.
    QVERIFY(!job.start(root(), "*.wav"));
    QVERIFY(finished.wait(30000));
    QVERIFY(job.start(root(), "*.mp3"));
    // wait() looks for a new emission; the one from the first run does not satisfy it.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 2);
    // Importing twice hands every path out twice.
    QCOMPARE(total, 2 * collect(root(), "*.mp3").size());
}

void TestFolderTreeWalker::jobCanBeDestroyedWhileWalking()
{
    // A large real tree, given up on as soon as the first paths arrive.
    auto job = std::make_unique<FolderImportJob>();
    QSignalSpy found(job.get(), &FolderImportJob::found);
    QVERIFY(job->start("/usr", "*"));
    QVERIFY(found.wait(30000));
    // Depends on /usr being large enough that the walk is still going when the first batch
    // arrives. Otherwise the destruction below would not hit a working job.
    QVERIFY(job->isRunning());
    job.reset();
    // Deliveries that were still queued go with the job.
    QCoreApplication::processEvents();

    // The other extreme: the job is destroyed before the event loop has run at all since its
    // start.
    auto early = std::make_unique<FolderImportJob>();
    QVERIFY(early->start(root(), "*.mp3"));
    early.reset();
    // A delivery still addressed to the deleted job would run here.
    QCoreApplication::processEvents();
}

int main(int argc, char *argv[])
{
    // Comes before the application object and the tests. Without this branch the copied binary
    // would start the whole test again instead of printing one walk.
    if (qEnvironmentVariableIsSet(childRootVariable))
        return runWalkChild();
    QCoreApplication app(argc, argv);
    TestFolderTreeWalker test;
    // main() is written out by hand because the usual QTEST main macros leave no room for the
    // branch above.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foldertreewalker.moc"
