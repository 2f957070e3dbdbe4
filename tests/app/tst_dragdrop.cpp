// Dropping files and folders on the list: the walk of the dropped items, and the
// window appending them as the "+" import does.
#include "filetype/playabletypes.h"
#include "playlist/folderimportjob.h"
#include "playlist/foldertreewalker.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include <cstdio>
#include <fcntl.h>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extensions of the table of playable types as the message names them:
// "mp3, wma, …, opus чи m4a".
QString playableExtensionsInWords()
{
    // The expected message is built from the same table the player uses, so a type added there
    // changes the expectation too and needs no edit here.
    QStringList extensions;
    for (const PlayableType &type : PlayableTypes())
        extensions += type.extensionList();
    // The last extension is taken out before the join, so that it follows " чи " and not a comma.
    // The table must hold at least one extension for this.
    const QString last = extensions.takeLast();
    return extensions.join(QStringLiteral(", ")) + QStringLiteral(" чи ") + last;
}

const QString countPrefix = QStringLiteral("Завантажено файлів: ");

// The child side of walkItemsAsUnprivilegedUser(): walks the hex-encoded items of
// the environment for "*.mp3" and prints each path ("P") and skipped folder ("S").
constexpr char childItemsVariable[] = "OSTREL_DROP_CHILD_ITEMS";

// Paths travel in hex both ways. A name may hold a line break or bytes that are not UTF-8, and hex
// keeps those apart from the spaces between items and the line ends of the output.
int runItemsChild()
{
    QList<QByteArray> items;
    for (const QByteArray &item : qgetenv(childItemsVariable).split(' '))
        items << QByteArray::fromHex(item);
    // The paths are printed as the walk finds them, so the parent can compare their order. The
    // skipped folders are known from the summary and follow after the last path.
    const FolderWalkSummary summary = FolderTreeWalker("*.mp3").walkItems(
        items, [](QByteArray &&path) { std::printf("P %s\n", path.toHex().constData()); });
    for (const QByteArray &folder : summary.skippedFolders)
        std::printf("S %s\n", folder.toHex().constData());
    return 0;
}

// Creates an empty file, which is enough for tests that go by names and types. When open fails,
// the && stops before close is called on a negative descriptor.
bool makeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// A music folder with a subfolder and a hidden one, and loose files beside it.
class DropTree {
public:
    // The tree is made with system calls on raw bytes, because one of its names is not valid UTF-8
    // and would not survive a trip through QString.
    DropTree()
    {
        if (!dir.isValid())
            return;
        base = QFile::encodeName(dir.path());
        // Parents come before their subfolders in this list, since mkdir makes one level at a
        // time.
        for (const char *folder :
             {"music", "music/sub", "music/.hidden", "loose", "loose/w", "loose/v"})
            ready = ready && ::mkdir(path(folder).constData(), 0755) == 0;
        // The names are picked for their edge cases: 2 and 10 tell numeric order from
        // alphabetical, MP3 and WAV in capitals test the case rule, and the line break and the
        // \xff\xfe bytes test names that are hard to write to a playlist.
        for (const QByteArray &file :
             {QByteArray("music/10 b.mp3"), QByteArray("music/2 a.MP3"), QByteArray("music/x.wma"),
              QByteArray("music/sub/c.mp3"), QByteArray("music/.hidden/h.mp3"),
              QByteArray("loose/one.mp3"), QByteArray("loose/two.MP3"),
              QByteArray("loose/three.wma"), QByteArray("loose/bad\nname.mp3"),
              QByteArray("loose/\xff\xfe.mp3"), QByteArray("loose/tune.WAV"),
              QByteArray("loose/notes.txt"), QByteArray("loose/w/in.wav"),
              QByteArray("loose/w/in.mp3"), QByteArray("loose/v/only.wav")})
            ready = ready && makeFile(path(file));
        // The target is relative to the link's own folder, so the link leads to loose/one.mp3
        // wherever the temporary folder is.
        ready = ready && ::symlink("one.mp3", path("loose/link.mp3").constData()) == 0;
        // A fifo with a playable extension shows that the name alone does not make an item a file
        // to add.
        ready = ready && ::mkfifo(path("loose/fifo.mp3").constData(), 0644) == 0;
    }

    // QTemporaryDir cannot remove a name that is not UTF-8.
    ~DropTree() { ::unlink(path("loose/\xff\xfe.mp3").constData()); }

    QByteArray path(const QByteArray &relative) const { return base + '/' + relative; }
    QList<QByteArray> paths(const QList<QByteArray> &relative) const
    {
        QList<QByteArray> result;
        for (const QByteArray &item : relative)
            result << path(item);
        return result;
    }

    QTemporaryDir dir;
    QByteArray base;
    // Becomes false at the first step that fails, and the && then skips the steps after it. Tests
    // check it before they use the tree.
    bool ready = true;
};

// A file URL that keeps the path's bytes, as a file manager sends it.
QUrl fileUrl(const QByteArray &path)
{
    // Percent-encoding turns the byte 0xff into %FF, so the string is plain ASCII and the path's
    // bytes can be recovered from the URL. The slashes are left as they are to keep the path's
    // structure.
    return QUrl(QString::fromLatin1("file://" + path.toPercentEncoding("/")));
}

// The caller owns the result and must keep it until the event is handled, since the drag events
// hold just a pointer to it.
std::unique_ptr<QMimeData> fileUrls(const QList<QByteArray> &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QByteArray &path : paths)
        urls << fileUrl(path);
    data->setUrls(urls);
    return data;
}

// What the window answered to a drag event. The action has a meaning for the sender when the event
// was accepted.
struct DragAnswer {
    bool accepted;
    Qt::DropAction action;
};

// The event goes to the viewport of the list, the widget that receives drags in a scroll area.
// sendEvent returns after the handler has run, so the answer can be read from the event at once.
DragAnswer dragEnter(TForm1 &window, const QMimeData &data, Qt::DropActions actions)
{
    QDragEnterEvent event(QPoint(20, 20), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.ListBox1->viewport(), &event);
    return {event.isAccepted(), event.dropAction()};
}

// A drop, after the drag has entered the list as it always does first.
DragAnswer drop(TForm1 &window, const QMimeData &data,
                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // The answer to this first event is dropped, but a handler may rely on having seen it. A test
    // that cares about the entry calls dragEnter() itself.
    dragEnter(window, data, actions);
    QDropEvent event(QPointF(20, 20), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.ListBox1->viewport(), &event);
    QCoreApplication::processEvents(); // what the drop adds follows its answer
    return {event.isAccepted(), event.dropAction()};
}

// How a path too long to open reaches the window.
enum class LongPathWay { DropItself, DropItsFolder, ImportTop };

// Makes folders of 200 bytes below *folder, the last one cut, until its path
// is 4,000 bytes long; *folder becomes that path and *deepest the deepest
// folder, open (the caller closes it). False when a folder cannot be made.
bool makeDeepFolder(QByteArray *folder, int *deepest)
{
    // Works with a descriptor of the current folder, so each new level is made and opened by its
    // short name and no long path has to be resolved.
    int parent = ::open(folder->constData(), O_RDONLY | O_DIRECTORY);
    while (parent >= 0 && folder->size() < 4000) {
        // The extra 1 is the slash before the new name. From a path of 30 bytes the first gap is
        // 3,969 and shrinks by 201 a level.
        const qsizetype left = 4000 - folder->size() - 1;
        // 255 bytes is the usual limit of one name, so a gap that fits is filled at once. A larger
        // gap is at least 256 bytes, and after 200 bytes and a slash 55 or more are left, so the
        // last name cannot come out empty.
        const QByteArray part(left <= 255 ? left : 200, 'd');
        const int child = ::mkdirat(parent, part.constData(), 0755) == 0
                              ? ::openat(parent, part.constData(), O_RDONLY | O_DIRECTORY)
                              : -1;
        ::close(parent);
        // The upper folder is closed before going down, which keeps one descriptor open at a time.
        // A failed step puts -1 here and ends the loop.
        parent = child;
        *folder += '/' + part;
    }
    *deepest = parent;
    // On false, *deepest is -1 and *folder may end in a name that was not made, so neither is to
    // be used.
    return parent >= 0;
}

// Turns the event loop while it waits, which lets the import deliver its results to the window.
// When nothing is being imported it returns at once, so it can also follow a refused drop.
void waitForImport(const TForm1 &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);
}

} // namespace

Q_DECLARE_METATYPE(LongPathWay)

class TestDragDrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs a _data() slot with the test of the same name and runs that test once per row,
    // so the two must be renamed together.
    void walkItems_data();
    void walkItems();
    void pathsLongerThanAPathAreCounted_data();
    void pathsLongerThanAPathAreCounted();
    void pathsLongerThanAPathAreReported_data();
    void pathsLongerThanAPathAreReported();
    void unreadableFolderIsNotedAndTheRestWalked();
    void jobWalksItemsInOrder();
    void dropAppendsLines_data();
    void dropAppendsLines();
    void droppedFilesOfPlayableTypesWhateverTheMask_data();
    void droppedFilesOfPlayableTypesWhateverTheMask();
    void dragIsTakenOnlyForLocalFiles_data();
    void dragIsTakenOnlyForLocalFiles();
    void dropDuringImportIsRefused();
    void droppedEntriesPlay();
};

void TestDragDrop::walkItems_data()
{
    // Paths in the rows are relative to the DropTree. The expected list is in walk order, and the
    // last two columns hold what was left out: a count for names with a line break, the paths
    // themselves for types that are not played.
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::addColumn<int>("lineBreakFiles");
    QTest::addColumn<QList<QByteArray>>("unplayable");

    using L = QList<QByteArray>;
    // One row for several rules of a folder walk: 2 comes before 10, files come before the
    // subfolder, the mask ignores case, x.wma does not match and the hidden folder is not entered.
    QTest::newRow("a folder") << L{"music"} << QByteArray("*.mp3")
                              << L{"music/2 a.MP3", "music/10 b.mp3", "music/sub/c.mp3"} << 0
                              << L{};
    // Sorting applies inside a folder. Loose files keep the order of the drop, so two.MP3 stays
    // ahead of one.mp3.
    QTest::newRow("a folder, then files in drop order")
        << L{"music", "loose/two.MP3", "loose/one.mp3"} << QByteArray("*.mp3")
        << L{"music/2 a.MP3", "music/10 b.mp3", "music/sub/c.mp3", "loose/two.MP3", "loose/one.mp3"}
        << 0 << L{};
    QTest::newRow("files before a folder") << L{"loose/one.mp3", "music/sub"} << QByteArray("*.mp3")
                                           << L{"loose/one.mp3", "music/sub/c.mp3"} << 0 << L{};
    QTest::newRow("file of another type the player plays")
        << L{"loose/three.wma"} << QByteArray("*.mp3") << L{"loose/three.wma"} << 0 << L{};
    QTest::newRow("type told by its extension, whatever its case")
        << L{"loose/tune.WAV"} << QByteArray("*.mp3") << L{"loose/tune.WAV"} << 0 << L{};
    QTest::newRow("file of a type the player does not play")
        << L{"loose/notes.txt"} << QByteArray("*.mp3") << L{} << 0 << L{"loose/notes.txt"};
    // The mask and the table of types are alternatives for a loose file: notes.txt is of no
    // playable type, but *.txt names it, so it is taken.
    QTest::newRow("file matching a mask of no playable type")
        << L{"loose/notes.txt"} << QByteArray("*.txt") << L{"loose/notes.txt"} << 0 << L{};
    // The mask picks x.wma out of the folder and leaves its .mp3 files, while the loose one.mp3 is
    // taken for its type.
    QTest::newRow("*.wma mask") << L{"music", "loose/three.wma", "loose/one.mp3"}
                                << QByteArray("*.wma")
                                << L{"music/x.wma", "loose/three.wma", "loose/one.mp3"} << 0 << L{};
    // The subfolder is walked at its first mention. It is not walked again when music is entered,
    // nor for the third item, whose trailing slash does not make it another folder.
    QTest::newRow("a folder listed once")
        << L{"music/sub", "music", "music/sub/"} << QByteArray("*.mp3")
        << L{"music/sub/c.mp3", "music/2 a.MP3", "music/10 b.mp3"} << 0 << L{};
    // Hidden folders are passed over when found during a walk, but naming one as an item is a
    // clear request for it.
    QTest::newRow("a dropped hidden folder is walked")
        << L{"music/.hidden"} << QByteArray("*.mp3") << L{"music/.hidden/h.mp3"} << 0 << L{};
    // The missing file and the fifo leave no trace in the summary: walkItems() expects no
    // unplayable file, no skipped folder and no error for this row. The link is taken under its
    // own path, not its target's.
    QTest::newRow("gone, fifo and link") << L{"gone.mp3", "loose/fifo.mp3", "loose/link.mp3"}
                                         << QByteArray("*.mp3") << L{"loose/link.mp3"} << 0 << L{};
    // The playlist has one path per line, so this name would be read back as two entries. It is
    // counted and left out.
    QTest::newRow("name with a line break")
        << L{"loose/bad\nname.mp3", "loose/one.mp3"} << QByteArray("*.mp3") << L{"loose/one.mp3"}
        << 1 << L{};
    QTest::newRow("name that is not UTF-8")
        << L{"loose/\xff\xfe.mp3"} << QByteArray("*.mp3") << L{"loose/\xff\xfe.mp3"} << 0 << L{};
    // An empty mask matches nothing inside a folder, yet a loose file of a playable type does not
    // depend on the mask.
    QTest::newRow("empty mask") << L{"music", "loose/one.mp3"} << QByteArray() << L{"loose/one.mp3"}
                                << 0 << L{};
}

void TestDragDrop::walkItems()
{
    QFETCH(QList<QByteArray>, items);
    QFETCH(QByteArray, mask);
    QFETCH(QList<QByteArray>, expected);
    QFETCH(int, lineBreakFiles);
    QFETCH(QList<QByteArray>, unplayable);

    DropTree tree;
    QVERIFY(tree.ready);
    QList<QByteArray> lines;
    // The callback receives each path as an rvalue, so the bytes are moved into the list.
    const FolderWalkSummary summary = FolderTreeWalker(mask).walkItems(
        tree.paths(items), [&](QByteArray &&path) { lines.append(std::move(path)); });
    QCOMPARE(lines, tree.paths(expected));
    QCOMPARE(summary.lineBreakFiles, lineBreakFiles);
    QCOMPARE(summary.unplayableFiles, tree.paths(unplayable));
    // filesFound counts the paths handed over, without those left out: with the line break row it
    // is 1, though two files were dropped.
    QCOMPARE(summary.filesFound, expected.size());
    QCOMPARE(summary.rootErrno, 0);
    QVERIFY(summary.skippedFolders.isEmpty());
    QVERIFY(!summary.cancelled);
}

// A dropped item or a found file whose path is longer than 4,095 bytes
// (PATH_MAX with its NUL) can be opened by no one: it is counted, not added.
void TestDragDrop::pathsLongerThanAPathAreCounted_data()
{
    // The name's length includes ".mp3". With the folder's 4,000 bytes and a slash, 40 gives a
    // path of 4,041 bytes, which fits, and 250 gives 4,251, which does not.
    QTest::addColumn<int>("nameBytes"); // of the file in a folder 4,000 bytes deep
    QTest::addColumn<bool>("dropFile"); // the file itself, else its folder
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("tooLong");
    QTest::newRow("file that fits, folder dropped") << 40 << false << 1 << 0;
    QTest::newRow("file too long, folder dropped") << 250 << false << 0 << 1;
    QTest::newRow("dropped item too long") << 250 << true << 0 << 1;
}

void TestDragDrop::pathsLongerThanAPathAreCounted()
{
    QFETCH(int, nameBytes);
    QFETCH(bool, dropFile);
    QFETCH(int, found);
    QFETCH(int, tooLong);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray folder = QFile::encodeName(dir.path());
    int parent = -1;
    QVERIFY(makeDeepFolder(&folder, &parent));
    // The sums in the rows rest on this exact length, whatever the length of the temporary
    // folder's own path.
    QCOMPARE(folder.size(), 4000);
    const QByteArray name = QByteArray(nameBytes - 4, 'f') + ".mp3";
    // The file is made relative to its folder's descriptor, because the system refuses a path of
    // 4,251 bytes when given whole.
    const int file = ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::close(parent);
    QVERIFY(file >= 0);
    ::close(file);
    // Removed by its folder: its own path is too long for the temporary folder to remove it.
    const auto removeFile = qScopeGuard([&] {
        // The folder's own path, at 4,000 bytes, can still be opened. The guard is declared after
        // dir and so runs before it, while the folder is there to be emptied.
        const int last = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        ::unlinkat(last, name.constData(), 0);
        ::close(last);
    });

    QList<QByteArray> lines;
    const FolderWalkSummary summary = FolderTreeWalker("*.mp3").walkItems(
        {dropFile ? folder + '/' + name : folder},
        [&](QByteArray &&path) { lines.append(std::move(path)); });
    QCOMPARE(lines.size(), found);
    QCOMPARE(summary.filesFound, found);
    QCOMPARE(summary.tooLongPaths, tooLong);
    // A path that is too long has its own counter and must not show up as a folder that failed to
    // open.
    QVERIFY(summary.skippedFolders.isEmpty());
    QCOMPARE(summary.rootErrno, 0);
}

// The window says how many it left out, however they came: a drop of the
// file, a drop of its folder, or the "+" import of the folder above; a folder
// whose own path is too long is counted as such, not named as one that could
// not be opened.
void TestDragDrop::pathsLongerThanAPathAreReported_data()
{
    QTest::addColumn<LongPathWay>("way");
    // The length of the whole path: 4,096 is the first value over the limit of 4,095, so an error
    // of one in the check would show here.
    QTest::addColumn<int>("pathBytes");
    QTest::addColumn<bool>("isFolder"); // the long path is a folder holding a.mp3
    QTest::addColumn<QString>("message");
    const QString files = QStringLiteral("Пропущено файлів, шлях до яких довший за 4095 байтів: 1");
    const QString folders = QStringLiteral("Пропущено тек, шлях до яких довший за 4095 байтів: 1");
    QTest::newRow("file of 4,096 bytes dropped")
        << LongPathWay::DropItself << 4096 << false << files;
    QTest::newRow("its folder dropped") << LongPathWay::DropItsFolder << 4096 << false << files;
    QTest::newRow("imported with +") << LongPathWay::ImportTop << 4096 << false << files;
    QTest::newRow("file of 4,200 bytes dropped")
        << LongPathWay::DropItself << 4200 << false << files;
    // A long folder dropped directly is expected under the message for files. The two rows below
    // reach the same folder through one above it and expect the message for folders.
    QTest::newRow("folder of 4,096 bytes dropped")
        << LongPathWay::DropItself << 4096 << true << files;
    QTest::newRow("folder of 4,096 bytes, its folder dropped")
        << LongPathWay::DropItsFolder << 4096 << true << folders;
    QTest::newRow("folder of 4,096 bytes, imported with +")
        << LongPathWay::ImportTop << 4096 << true << folders;
}

void TestDragDrop::pathsLongerThanAPathAreReported()
{
    QFETCH(LongPathWay, way);
    QFETCH(int, pathBytes);
    QFETCH(bool, isFolder);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray top = QFile::encodeName(dir.path());
    // top keeps the short path for the "+" import, while folder grows to 4,000 bytes.
    QByteArray folder = top;
    int parent = -1;
    QVERIFY(makeDeepFolder(&folder, &parent));
    // The long path: a file, or a folder with a.mp3 in it.
    const QByteArray name =
        isFolder ? QByteArray(pathBytes - 4001, 's') : QByteArray(pathBytes - 4005, 'f') + ".mp3";
    int holder = -1;
    if (isFolder) {
        QCOMPARE(::mkdirat(parent, name.constData(), 0755), 0);
        // This descriptor is the way into the long folder, both to make a.mp3 now and to remove it
        // at the end, so it stays open until the guard runs.
        holder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(holder >= 0);
    }
    const int file = ::openat(isFolder ? holder : parent, isFolder ? "a.mp3" : name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(file >= 0);
    ::close(file);
    // Removed through their folders: their paths are too long for the temporary folder.
    const auto removeLongPath = qScopeGuard([&] {
        // a.mp3 goes first, since a folder must be empty to be removed. The file's case skips
        // this, as holder is still -1 there.
        if (isFolder) {
            ::unlinkat(holder, "a.mp3", 0);
            ::close(holder);
        }
        ::unlinkat(parent, name.constData(), isFolder ? AT_REMOVEDIR : 0);
        ::close(parent);
    });
    const QByteArray longPath = folder + '/' + name;
    QCOMPARE(longPath.size(), pathBytes);

    // The one old line lets the test tell an untouched playlist from one that was rewritten or
    // emptied.
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    if (way == LongPathWay::ImportTop) {
        // The reply has to be set before the click, which asks for the folder at once.
        fixture.dialogs.folderReply = top;
        window.BitBtn2Click();
    } else {
        const QByteArray item = way == LongPathWay::DropItself ? longPath : folder;
        QVERIFY(drop(window, *fileUrls({item})).accepted);
    }
    waitForImport(window);
    QCOMPARE(fixture.playlistContent(), QByteArray("/old/z.mp3\n"));
    // Comparing the whole list of messages also shows that the path was reported once and that no
    // second box named an unreadable folder.
    QCOMPARE(fixture.dialogs.texts(), QStringList{message});
}

// Root reads every folder, so the folder that cannot be opened is shown to a child
// that runs as nobody.
void TestDragDrop::unreadableFolderIsNotedAndTheRestWalked()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv: no way to make a folder that cannot be opened");
    DropTree tree;
    QVERIFY(tree.ready);
    // QTemporaryDir makes its folder for the owner alone. Without this the child could not reach
    // the items at all, and the test would not be about music/sub.
    QVERIFY(::chmod(tree.base.constData(), 0755) == 0);
    QVERIFY(::chmod(tree.path("music/sub").constData(), 0) == 0);
    // The closed folder comes first, to show that the walk goes on after it, and music leads to it
    // a second time, to show that it is noted once.
    const QList<QByteArray> items = tree.paths({"music/sub", "loose/one.mp3", "music"});

    QByteArrayList encoded;
    for (const QByteArray &item : items)
        encoded << item.toHex();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The hex items are joined by spaces, the separator runItemsChild() splits on.
    environment.insert(QString::fromLatin1(childItemsVariable),
                       QString::fromLatin1(encoded.join(' ')));
    process.setProcessEnvironment(environment);
    // The child is this same program: main() sees the variable and walks the items in place of
    // running the tests.
    const QString child = QCoreApplication::applicationFilePath();
    // As root, setpriv changes the user and group and drops the extra groups before the child
    // starts. Another user can start the child directly, since mode 0 shuts out the owner too.
    if (::geteuid() == 0)
        process.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), child});
    else
        process.start(child, {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // Access is given back before the comparisons, because a failed one returns from the test and
    // the temporary folder could then not look into music/sub to remove it.
    QVERIFY(::chmod(tree.path("music/sub").constData(), 0755) == 0);

    QList<QByteArray> lines;
    QList<QByteArray> skipped;
    // The split leaves an empty piece after the last line end. It has neither prefix and is passed
    // over.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("P "))
            lines << QByteArray::fromHex(line.mid(2));
        else if (line.startsWith("S "))
            skipped << QByteArray::fromHex(line.mid(2));
    }
    QCOMPARE(skipped, tree.paths({"music/sub"}));
    QCOMPARE(lines, tree.paths({"loose/one.mp3", "music/2 a.MP3", "music/10 b.mp3"}));
}

void TestDragDrop::jobWalksItemsInOrder()
{
    DropTree tree;
    QVERIFY(tree.ready);
    FolderImportJob job;
    job.setBatching(0, 1, 1); // one path a batch: the order must hold across batches
    QList<QByteArray> lines;
    connect(&job, &FolderImportJob::found, this,
            [&](const QList<QByteArray> &paths) { lines += paths; });
    // The spy is set up before the start, so the signal cannot be missed however short the walk
    // is.
    QSignalSpy finished(&job, &FolderImportJob::finished);
    QVERIFY(job.startItems(tree.paths({"loose/two.MP3", "music"}), "*.mp3"));
    // A job takes one walk at a time. The second start is refused, not queued: one.mp3 is absent
    // from the lines compared below.
    QVERIFY(!job.startItems(tree.paths({"loose/one.mp3"}), "*.mp3"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(lines,
             tree.paths({"loose/two.MP3", "music/2 a.MP3", "music/10 b.mp3", "music/sub/c.mp3"}));
    // Counts paths and not batches. The two are equal here because a batch holds one path.
    QCOMPARE(job.deliveredCount(), 4);
    QVERIFY(!job.isRunning());
}

void TestDragDrop::dropAppendsLines_data()
{
    QTest::addColumn<QList<QByteArray>>("dropped");
    QTest::addColumn<QList<QByteArray>>("appended");
    // The new rows are numbered from 2, since the fixture's z.mp3 is row 1.
    QTest::addColumn<QStringList>("newRows");
    // What the status bar says after the drop.
    QTest::addColumn<QString>("status");

    using L = QList<QByteArray>;
    QTest::newRow("a folder and two files")
        << L{"music", "loose/two.MP3", "loose/one.mp3"}
        << L{"music/2 a.MP3", "music/10 b.mp3", "music/sub/c.mp3", "loose/two.MP3", "loose/one.mp3"}
        << QStringList{"2. 2 a.MP3", "3. 10 b.mp3", "4. c.mp3", "5. two.MP3", "6. one.mp3"}
        << QString();
    QTest::newRow("two files, one of another type")
        << L{"loose/three.wma", "loose/one.mp3"} << L{"loose/three.wma", "loose/one.mp3"}
        << QStringList{"2. three.wma", "3. one.mp3"} << QString();
    QTest::newRow("a name that is not UTF-8")
        << L{"loose/\xff\xfe.mp3"} << L{"loose/\xff\xfe.mp3"}
        << QStringList{QStringLiteral("2. ") + QString::fromUtf8("\xff\xfe.mp3")} << QString();
    // loose/v holds a .wav alone, so the mask finds nothing. The user is told in the status bar
    // and not in a box, as the empty list of messages in dropAppendsLines() shows.
    QTest::newRow("a folder with nothing of the type")
        << L{"loose/v"} << L{} << QStringList{}
        << QStringLiteral("Нічого не додано: немає файлів *.mp3.");
}

void TestDragDrop::dropAppendsLines()
{
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(QList<QByteArray>, appended);
    QFETCH(QStringList, newRows);
    QFETCH(QString, status);

    DropTree tree;
    QVERIFY(tree.ready);
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    // Remembered because the import must leave the process's working folder alone; a change would
    // break relative paths elsewhere.
    const QString startDir = QDir::currentPath();
    const auto data = fileUrls(tree.paths(dropped));

    const DragAnswer entered = dragEnter(window, *data, Qt::CopyAction | Qt::MoveAction);
    QVERIFY(entered.accepted);
    // Both copy and move were offered. The window must pick copy, as a move would let the sender
    // remove the user's files.
    QCOMPARE(entered.action, Qt::CopyAction);
    QVERIFY(!window.isImporting()); // only the drop itself starts the walk
    const DragAnswer dropped_ = drop(window, *data);
    QVERIFY(dropped_.accepted);
    QCOMPARE(dropped_.action, Qt::CopyAction);
    waitForImport(window);

    QByteArray expected = "/old/z.mp3\n";
    for (const QByteArray &line : tree.paths(appended))
        expected += line + '\n';
    // The file is compared byte for byte, so the old line must stay first and the added ones must
    // each end with a line break.
    QCOMPARE(fixture.playlistContent(), expected);
    QCOMPARE(fixture.rows(), QStringList{"1. z.mp3"} + newRows);
    QCOMPARE(window.fileCount(), 1 + appended.size());
    QCOMPARE(window.Label4->text(), countPrefix + QString::number(1 + appended.size()));
    QCOMPARE(QDir::currentPath(), startDir);
    // The button is disabled while an import runs, as dropDuringImportIsRefused() shows, and must
    // come back when it ends.
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(fixture.dialogs.messages.isEmpty());
    QCOMPARE(statusMessage(window), status);
}

// A file the user dropped is taken when the player plays its type, whatever
// the mask; a folder is still walked for the mask; what is left out is named.
void TestDragDrop::droppedFilesOfPlayableTypesWhateverTheMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QList<QByteArray>>("dropped");
    QTest::addColumn<QList<QByteArray>>("appended");
    QTest::addColumn<QStringList>("messages");

    using L = QList<QByteArray>;
    // Only the beginning is shared. The row that needs it adds the count and then the file's name
    // without its folder on a new line: "1\nnotes.txt".
    const QString unplayable = QStringLiteral("Пропущено файлів, яких програвач не відтворює (не "
                                              "%1): ")
                                   .arg(playableExtensionsInWords());
    QTest::newRow("a .wav with *.mp3")
        << "*.mp3" << L{"loose/tune.WAV"} << L{"loose/tune.WAV"} << QStringList{};
    QTest::newRow("a .txt is left out and named")
        << "*.mp3" << L{"loose/notes.txt", "loose/one.mp3"} << L{"loose/one.mp3"}
        << QStringList{unplayable + "1\nnotes.txt"};
    QTest::newRow("a folder follows *.mp3")
        << "*.mp3" << L{"loose/w"} << L{"loose/w/in.mp3"} << QStringList{};
    // loose/w holds in.wav and in.mp3. The mask leaves the second out of the folder, while the
    // .mp3 dropped as a file of its own is taken.
    QTest::newRow("a folder follows *.wav, an .mp3 beside it is taken")
        << "*.wav" << L{"loose/w", "loose/one.mp3"} << L{"loose/w/in.wav", "loose/one.mp3"}
        << QStringList{};
}

void TestDragDrop::droppedFilesOfPlayableTypesWhateverTheMask()
{
    QFETCH(QString, mask);
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(QList<QByteArray>, appended);
    QFETCH(QStringList, messages);

    DropTree tree;
    QVERIFY(tree.ready);
    WindowFixture fixture("/old/z.mp3\n");
    TForm1 &window = *fixture.window;
    // The mask is set before the drop, so that the walk the drop starts uses it.
    window.setFileMask(mask);
    QVERIFY(drop(window, *fileUrls(tree.paths(dropped))).accepted);
    waitForImport(window);

    QByteArray expected = "/old/z.mp3\n";
    for (const QByteArray &line : tree.paths(appended))
        expected += line + '\n';
    QCOMPARE(fixture.playlistContent(), expected);
    QCOMPARE(window.fileCount(), 1 + appended.size());
    QCOMPARE(fixture.dialogs.texts(), messages);
}

void TestDragDrop::dragIsTakenOnlyForLocalFiles_data()
{
    QTest::addColumn<QString>("kind");
    // The actions the sender offers, kept as int for the table and turned back into
    // Qt::DropActions by the test.
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("action");

    const int copyMove = int(Qt::CopyAction | Qt::MoveAction);
    QTest::newRow("files, copy or move") << "files" << copyMove << true << int(Qt::CopyAction);
    QTest::newRow("files, link only")
        << "files" << int(Qt::LinkAction) << true << int(Qt::LinkAction);
    // Accepting a move would tell the sender that it may delete the originals, so with nothing
    // else on offer the drag is refused.
    QTest::newRow("files, move only") << "files" << int(Qt::MoveAction) << false << 0;
    QTest::newRow("text") << "text" << copyMove << false << 0;
    QTest::newRow("web address") << "web" << copyMove << false << 0;
    // One local file is enough for the drag to be taken. The web address beside it is left out of
    // the playlist, which gains one line.
    QTest::newRow("web address and a file")
        << "web+file" << copyMove << true << int(Qt::CopyAction);
}

void TestDragDrop::dragIsTakenOnlyForLocalFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, actions);
    QFETCH(bool, accepted);
    QFETCH(int, action);

    DropTree tree;
    QVERIFY(tree.ready);
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    QMimeData data;
    const QUrl web(QStringLiteral("https://example.org/a.mp3"));
    if (kind == "files")
        data.setUrls({fileUrl(tree.path("loose/one.mp3"))});
    else if (kind == "text")
        data.setText(QString::fromUtf8(tree.path("loose/one.mp3")));
    else if (kind == "web")
        data.setUrls({web});
    else
        data.setUrls({web, fileUrl(tree.path("loose/one.mp3"))});

    const DragAnswer entered = dragEnter(window, data, Qt::DropActions(actions));
    QCOMPARE(entered.accepted, accepted);
    // The action is compared for accepted drags alone; a refusal has none to agree on.
    if (accepted)
        QCOMPARE(int(entered.action), action);

    const DragAnswer dropped = drop(window, data, Qt::DropActions(actions));
    QCOMPARE(dropped.accepted, accepted);
    waitForImport(window);
    // The playlist starts empty, so after a refusal it must still be empty, and after a drop it
    // holds the local file and nothing more.
    const QByteArray expected = accepted ? tree.path("loose/one.mp3") + '\n' : QByteArray();
    QCOMPARE(fixture.playlistContent(), expected);
}

void TestDragDrop::dropDuringImportIsRefused()
{
    DropTree tree;
    QVERIFY(tree.ready);
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    const auto first = fileUrls(tree.paths({"music"}));
    const auto second = fileUrls(tree.paths({"loose/one.mp3"}));
    // The handler is called directly because drop() turns the event loop afterwards, which could
    // let the import move on or end before the checks below.
    window.ListBox1DragDrop(*first);
    QVERIFY(window.isImporting());
    QVERIFY(!window.BitBtn2->isEnabled());
    // The second drop is refused at both stages, on entry and on release, so a sender that ignores
    // the first answer gains nothing.
    QVERIFY(!dragEnter(window, *second, Qt::CopyAction).accepted);
    QVERIFY(!drop(window, *second).accepted);
    waitForImport(window);
    // one.mp3 is missing because the refused drop is not kept for later.
    QCOMPARE(fixture.rows(), (QStringList{"1. 2 a.MP3", "2. 10 b.mp3", "3. c.mp3"}));
}

void TestDragDrop::droppedEntriesPlay()
{
    DropTree tree;
    QVERIFY(tree.ready);
    WindowFixture fixture;
    TForm1 &window = *fixture.window;
    fixture.dialogs.messages.clear(); // the empty playlist's notice
    // One ordinary name and one that is not UTF-8: the second must keep its bytes from the URL
    // through the playlist to the device.
    drop(window, *fileUrls(tree.paths({"loose/two.MP3", "loose/\xff\xfe.mp3"})));
    waitForImport(window);
    QCOMPARE(fixture.rows().size(), 2);
    // Rows count from 0, so this is the second file dropped, the one with the difficult name.
    window.selectRow(1);
    window.ListBox1DblClick();
    QCOMPARE(fixture.dialogs.texts(), QStringList());
    QCOMPARE(fixture.device->openedFile(), tree.path("loose/\xff\xfe.mp3"));
    QCOMPARE(window.playbackStatus(), TForm1::PlaybackStatus::Playing);
}

int main(int argc, char *argv[])
{
    // The check comes before QApplication is made, so the child needs no display, which the user
    // it runs as might not be able to reach.
    if (qEnvironmentVariableIsSet(childItemsVariable))
        return runItemsChild();
    QApplication app(argc, argv);
    TestDragDrop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dragdrop.moc"
