// The playlist file and its mirror in the list: loading, clearing, deleting.
#include "folderwithoutxattrs.h"
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include <csignal>
#include <fcntl.h>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The tests put the expected number straight after this, so it ends with a space: two entries must
// read as the prefix followed by "2".
const QString countPrefix = QStringLiteral("Завантажено файлів: ");
// Expected when an existing but empty playlist is loaded and when the Delete key leaves no
// entries. A playlist that was missing at the start is created without this message.
const QString emptyText = QStringLiteral("Файлів у плейлісті не знайдено!");
// Must stay equal to the attribute name the playlist code uses. With another name the checks that
// the mark is gone would pass whatever the code did, and the tests that need the mark present
// would skip themselves.
const char *const markAttribute = "user.ostrel.append-from";
// Set in the environment of the child that killedInTheMiddleOfAnAppend() starts, with the
// playlist's folder as its value. That it is set at all is what tells the test it runs as the
// child.
const char *const appendChildHome = "OSTREL_TEST_APPEND_CHILD_HOME";

// Where an append's mark is found: in the playlist's extended attribute, or
// in the side file beside it.
enum class MarkPlace { Attribute, SideFile };
// Shared by two tests, each using its own part: changedFileIsRefused() takes ReadEntry,
// RemoveEntry and Append, linkedPlaylist() takes Delete, Clear and Import. Both switches handle
// their last operation under "default", so a new value added here would run as an append in one
// and as an import in the other.
enum class Operation { ReadEntry, RemoveEntry, Append, Delete, Clear, Import };

// A file that can't be opened gives a text no playlist here holds, so a missing file can't pass
// for an empty one in a comparison.
QByteArray contentOf(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// `flags` takes the place of O_TRUNC instead of adding to it: passing O_APPEND keeps what the file
// holds and writes after it. The file is created when it is missing.
void writeFile(const QByteArray &path, const QByteArray &content, int flags = O_TRUNC)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    // A short write counts as a failure too, since a test run on half its content would prove
    // nothing. Empty content passes: write() returns 0, which is its size.
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
}

// The lines of a playlist file, their ends left out.
QList<QByteArray> linesOf(const QByteArray &content)
{
    // split() leaves one empty piece after a final line end: "a\nb\n" gives "a", "b" and "". Empty
    // content also gives one empty piece, though it has no lines. Both are dropped below, while
    // the "b" of "a\nb" stays, as a last line without its end is still an entry.
    QList<QByteArray> lines = content.split('\n');
    if (content.isEmpty() || content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// The mark, its placeholders filled in from the file at `path`.
QByteArray filledMark(QByteArray mark, const QByteArray &path)
{
    // The file must exist already, as its own device and inode go into the mark. A test that
    // replaced the file after this would turn a matching mark into one of another file.
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        qFatal("cannot stat %s", path.constData());
    // The order of the replacements doesn't matter: "{dev}" includes its opening brace, so it
    // isn't found inside "{otherdev}". Adding 1 is enough for a number that differs from the real
    // one. Text without placeholders comes back as it was.
    return mark.replace("{dev}", QByteArray::number(quint64(info.st_dev)))
        .replace("{ino}", QByteArray::number(quint64(info.st_ino)))
        .replace("{otherdev}", QByteArray::number(quint64(info.st_dev) + 1))
        .replace("{otherino}", QByteArray::number(quint64(info.st_ino) + 1));
}

bool hasMarkAttribute(const QByteArray &path)
{
    // With a size of 0 the call returns the length of the value and copies nothing. An attribute
    // with an empty value gives 0 and so counts as present; a missing attribute, a missing file or
    // a file system without user attributes gives -1.
    return ::getxattr(path.constData(), markAttribute, nullptr, 0) >= 0;
}

// The peak resident memory of this process since resetPeakMemory(), in KiB.
qint64 peakMemoryKib()
{
    // The kernel keeps the peak itself, so a buffer that was allocated, filled and freed between
    // two calls still shows. Reading the current size instead would miss it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:    1234 kB": the six characters of the label go, then the
        // padding, and the first word left is the number.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    qFatal("no VmHWM in /proc/self/status");
}

void resetPeakMemory()
{
    // Writing 5 here sets the recorded peak back to the present resident size. Without it, a test
    // that ran earlier and used much memory would hide the growth measured later.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        qFatal("cannot reset the peak memory");
}

// The bytes this process has had from read() and its kind so far.
qint64 bytesRead()
{
    // rchar counts what read calls return, whether it came from the disk, the page cache or a hole
    // in a sparse file. That makes it show a hole read as zeros, which costs no disk access.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/io");
    for (const QByteArray &line : io.readAll().split('\n')) {
        // "rchar:" is six characters long, and the rest of the line is the number alone, with no
        // unit after it.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    qFatal("no rchar in /proc/self/io");
}

bool isLink(const QByteArray &path)
{
    // lstat() looks at the name itself. stat() would follow the link and report the file behind
    // it, so the answer would be false for a working link.
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

// Two kinds of tests share this class. Some drive a whole window and look at its rows, label,
// messages and media device; others call PlaylistFile directly and look at its line index and the
// bytes on disk. Several do both, opening a second PlaylistFile on the window's folder: it has a
// line index of its own, so it has to load() before it reads or changes entries. The data
// functions feed the test of the same name, one run for each row.
class TestPlaylist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_data();
    void load();
    void largeFileKeepsEveryName_data();
    void largeFileKeepsEveryName();
    void longNamesAreShownCut_data();
    void longNamesAreShownCut();
    void hiddenCharactersAreShown_data();
    void hiddenCharactersAreShown();
    void missingFileIsCreatedSilently();
    void unreadableFileIsLeftAlone_data();
    void unreadableFileIsLeftAlone();
    void clearKeepsPlaying();
    void deleteEntry_data();
    void deleteEntry();
    void failedDeleteChangesNothing();
    void readEntry_data();
    void readEntry();
    void endlessLineIsReadInBoundedMemory();
    void appendAfterLastLineWithoutEnd();
    void changedFileIsRefused_data();
    void changedFileIsRefused();
    void appendMark_data();
    void appendMark();
    void killedInTheMiddleOfAnAppend_data();
    void killedInTheMiddleOfAnAppend();
    void markStaysUntilItsAppendIsFlushed_data();
    void markStaysUntilItsAppendIsFlushed();
    void linkedPlaylist_data();
    void linkedPlaylist();
    void modelIsConsistent();

private:
    // Kept out of the slots because QtTest runs private slots as tests, and this one ends its
    // process by design. It is called in the child process alone.
    static void appendUntilKilled(const QByteArray &home);
};

// `content` is the file's bytes, `rows` what the list shows for them: the entry's number from 1,
// then the part of the path after its last slash.
void TestPlaylist::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("one line") << QByteArray("/music/a.mp3\n") << QStringList{"1. a.mp3"};
    QTest::newRow("three lines") << QByteArray("/m/a.mp3\n/m/b c.mp3\n/x/y/z.mp3\n")
                                 << QStringList{"1. a.mp3", "2. b c.mp3", "3. z.mp3"};
    // An empty line is an entry of its own and keeps its number, so row numbers and line numbers
    // stay in step: the three line ends here make three rows, two of them without a name.
    QTest::newRow("empty lines") << QByteArray("\n/m/a.mp3\n\n")
                                 << QStringList{"1. ", "2. a.mp3", "3. "};
    QTest::newRow("no slash") << QByteArray("song.mp3\n") << QStringList{"1. song.mp3"};
    // Nothing follows the last slash, so the name is empty, yet the row stays.
    QTest::newRow("trailing slash") << QByteArray("/music/\n") << QStringList{"1. "};
    // The carriage return belongs to the line end and must not reach the name.
    QTest::newRow("CRLF") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n")
                          << QStringList{"1. a.mp3", "2. b.mp3"};
    QTest::newRow("no final line end")
        << QByteArray("/m/a.mp3\n/m/b.mp3") << QStringList{"1. a.mp3", "2. b.mp3"};
    QTest::newRow("Cyrillic") << QByteArray("/музика/пісня.mp3\n") << QStringList{"1. пісня.mp3"};
    // Each of the two invalid bytes becomes one replacement character in the row. The file keeps
    // the bytes themselves, as load() compares its content afterwards.
    QTest::newRow("non-UTF-8") << QByteArray("/m/\xff\xfe.mp3\n")
                               << QStringList{QStringLiteral("1. \uFFFD\uFFFD.mp3")};
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop after "/m/a". The two lines take 11 and 9 bytes, 20 in all.
    QTest::newRow("NUL byte") << QByteArray("/m/a\0b.mp3\n/m/c.mp3\n", 20)
                              << QStringList{QStringLiteral("1. a⟨U+0000⟩b.mp3"), "2. c.mp3"};
    QByteArray junk;
    // 131 is odd, so each run of 256 steps goes through all 256 byte values, and 4096 steps do so
    // 16 times. The one value that would end the line is replaced by "x", which keeps the junk a
    // single entry.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 131 + 7) % 256 == '\n' ? 'x' : (i * 131 + 7) % 256);
    // The expected row is built with RowName and RowText themselves: this case shows that junk
    // passes through the file and the list as one entry and leaves the next line alone. How such
    // bytes are drawn is checked by hiddenCharactersAreShown().
    QTest::newRow("binary junk") << junk + "\n/m/a.mp3\n"
                                 << QStringList{RowText(0, RowName(junk)), "2. a.mp3"};
    // The row comes out the same whether the whole name or just the kept start of the line reaches
    // it: RowText shows the two ends, and all the letters are equal.
    const QByteArray longName(1 << 20, 'n');
    QTest::newRow("1 MB line") << "/m/" + longName + "\n/m/b.mp3\n"
                               << QStringList{RowText(0, longName), "2. b.mp3"};
}

// A row shows at most 512 bytes of its name, start and end around an
// ellipsis, so that a line of any length is laid out and drawn in bounded time.
void TestPlaylist::longNamesAreShownCut_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    // Exactly at the limit, so nothing is cut and no ellipsis appears.
    QTest::newRow("512 bytes: whole") << QByteArray(512, 'a') << "1. " + QString(512, u'a');
    // The start keeps 256 bytes and the end 255: the 251 letters "z" and the 4 bytes of ".mp3".
    QTest::newRow("10 MB: start, ellipsis, end")
        << QByteArray(5 << 20, 'a') + QByteArray(5 << 20, 'z') + ".mp3"
        << "1. " + QString(256, u'a') + u'\u2026' + QString(251, u'z') + ".mp3";
    // Each letter takes two bytes, 600 in all. The start's 256 bytes hold 128 whole letters; the
    // end's 255 would begin inside a letter, so it moves on to 127 letters, 254 bytes. In the next
    // row the leading "a" shifts the letters by one: the start keeps "a" and 127 letters, 255
    // bytes, while the end's 255 bytes now fit 127 letters and the "z" exactly.
    QTest::newRow("cut on whole characters") << QStringLiteral("п").repeated(300).toUtf8()
                                             << "1. " + QStringLiteral("п").repeated(128) +
                                                    u'\u2026' + QStringLiteral("п").repeated(127);
    // One byte before the Cyrillic letters moves the start's cut inside a letter.
    QTest::newRow("cut on whole characters, start cut moved back")
        << "a" + QStringLiteral("п").repeated(299).toUtf8() + "z"
        << "1. a" + QStringLiteral("п").repeated(127) + u'\u2026' +
               QStringLiteral("п").repeated(127) + "z";
}

void TestPlaylist::longNamesAreShownCut()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    PlaylistModel model;
    // The name goes straight into the model, with no file in between, so the limit on the length
    // of a line read doesn't come into play here.
    model.appendNames({name});
    const QString shown = model.data(model.index(0), Qt::DisplayRole).toString();
    // Half a letter would decode to the replacement character. Looking for it first names the
    // cause, where the comparison below would just print two long texts.
    QVERIFY(!shown.contains(QChar(QChar::ReplacementCharacter)));
    QCOMPARE(shown, text);
}

// A character that draws nothing or turns the text around is shown as its
// code point; the path on the line stays as it is.
void TestPlaylist::hiddenCharactersAreShown_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    // Drawn as it is, the override would turn "gnp.mp3" around and the name would seem to end in
    // "png".
    QTest::newRow("right-to-left override")
        << QByteArray("/m/\xe2\x80\xaegnp.mp3") << QStringLiteral("1. ⟨U+202E⟩gnp.mp3");
    // The literal is broken before "b", "c" and "d" because a hexadecimal escape takes in every
    // hexadecimal digit after it: "\xa7b" would be read as one number. The "g" in the row above
    // needs no break.
    QTest::newRow("isolate, mark, zero-width space and joiner")
        << QByteArray("/m/a\xe2\x81\xa7"
                      "b\xe2\x80\x8f"
                      "c\xe2\x80\x8b"
                      "d\xe2\x80\x8d.mp3")
        << QStringLiteral("1. a⟨U+2067⟩b⟨U+200F⟩c⟨U+200B⟩d⟨U+200D⟩.mp3");
    // Just the escape character is replaced; the "[2J" after it is ordinary text and stays
    // readable.
    QTest::newRow("control codes, a line separator")
        << QByteArray("/m/a\x1b[2Jb\x7f\xe2\x80\xa8.mp3")
        << QStringLiteral("1. a⟨U+001B⟩[2Jb⟨U+007F⟩⟨U+2028⟩.mp3");
    // Checks both edges of the visible ASCII range: 0x1F is replaced, while the space (0x20) and
    // the tilde (0x7E) stay. The row above has 0x7F, just past the tilde.
    QTest::newRow("the last control code before a space, a tilde")
        << QByteArray("/m/a\x1f ~b.mp3") << QStringLiteral("1. a⟨U+001F⟩ ~b.mp3");
    // In UTF-16 this character is a pair of units. It has to be shown as one code point, not as
    // two surrogates.
    QTest::newRow("outside the first plane: a language tag")
        << QByteArray("/m/x\xf3\xa0\x80\x81.mp3") << QStringLiteral("1. x⟨U+E0001⟩.mp3");
    // The combining accent U+0301 has no width of its own but draws on the letter before it, so it
    // isn't one of the characters replaced.
    QTest::newRow("visible text and marks stay")
        << QByteArray("/m/Пісня é\xcc\x81 日本.mp3") << QStringLiteral("1. Пісня é\u0301 日本.mp3");
    // The cut counts the name's own bytes, before the replacement. The start's 256 are the 3 of
    // the override and 253 letters; the end's 255 are 248 letters, 3 bytes and ".mp3". The text
    // shown is therefore longer than the bytes it stands for.
    QTest::newRow("in both ends of a long name")
        << "/m/\xe2\x80\xae" + QByteArray(600, 'a') + "\xe2\x80\xae.mp3"
        << "1. ⟨U+202E⟩" + QString(253, u'a') + u'\u2026' + QString(248, u'a') + "⟨U+202E⟩.mp3";
}

void TestPlaylist::hiddenCharactersAreShown()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    WindowFixture fixture(line + "\n");
    QCOMPARE(fixture.rows(), QStringList{text});
    // Read again through the file and not through the row: a play or a delete needs the exact
    // bytes, so the replacement must stay a matter of display.
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    playlist.load();
    QCOMPARE(playlist.readEntry(0), line);
}

void TestPlaylist::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, rows);

    WindowFixture fixture(content);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(fixture.window->fileCount(), rows.size());
    // An empty file leaves the label blank and raises the message, where clearing a list in the
    // window shows a count of 0 (see clearKeepsPlaying()).
    if (rows.isEmpty()) {
        QCOMPARE(fixture.dialogs.texts(), QStringList{emptyText});
        QCOMPARE(fixture.window->Label4->text(), QString());
    } else {
        QVERIFY(fixture.dialogs.messages.isEmpty());
        QCOMPARE(fixture.window->Label4->text(), countPrefix + QString::number(rows.size()));
    }
    // Loading rewrites nothing: CRLF ends, a missing last line end and invalid bytes are all still
    // there.
    QCOMPARE(fixture.playlistContent(), content);
    QCOMPARE(fixture.window->fileMask(), QStringLiteral("*.mp3"));
}

// The names of a file of many megabytes are gathered in a buffer whose pages
// are made ready ahead of the reading; each name stays whole, the last one
// too, also where the names outgrow the room first set aside for them.
void TestPlaylist::largeFileKeepsEveryName_data()
{
    // A name is 17 bytes ("Track 0000000.mp3"). Behind the 21-byte folder it is 17 of a 39-byte
    // line, under half of the file; without a folder it is 17 of 18, nearly the whole file, which
    // is what makes the names outgrow their first room.
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("names under half the file") << QByteArray("/home/listener/Music/");
    QTest::newRow("names outgrowing their room") << QByteArray();
}

void TestPlaylist::largeFileKeepsEveryName()
{
    QFETCH(QByteArray, folder);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("o_playlist.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray chunk;
    for (int i = 0; i < 1000000; ++i) {
        // The number is padded to seven digits so that all lines are equally long and the total
        // size below can be worked out.
        chunk += folder + "Track " + QByteArray::number(i).rightJustified(7, '0') + ".mp3\n";
        // Written in pieces of about 1 MiB to keep the test quick without holding the whole file
        // in memory. The check for the last index writes what is left over; without it the final
        // lines would be missing.
        if (chunk.size() > (1 << 20) || i == 999999) {
            QCOMPARE(file.write(chunk), chunk.size());
            chunk.clear();
        }
    }
    // Closed before the load, because the file object may still hold buffered bytes that a second
    // reader wouldn't see.
    file.close();
    PlaylistFile playlist(QFile::encodeName(dir.path()));
    const PlaylistFile::Loaded loaded = playlist.load();
    QCOMPARE(loaded.names.size(), qsizetype(1000000));
    // One million names of 17 bytes, with neither folders nor line ends counted in.
    QCOMPARE(loaded.names.byteSize(), qsizetype(17000000));
    QCOMPARE(loaded.names.at(0), QByteArrayView("Track 0000000.mp3"));
    QCOMPARE(loaded.names.at(500000), QByteArrayView("Track 0500000.mp3"));
    QCOMPARE(loaded.names.at(999998), QByteArrayView("Track 0999998.mp3"));
    QCOMPARE(loaded.names.at(999999), QByteArrayView("Track 0999999.mp3"));
}

void TestPlaylist::missingFileIsCreatedSilently()
{
    WindowFixture fixture({}, false);
    // A first start is no reason for a message. An empty file that was there already does raise
    // one, as the "empty" row of load() shows.
    QVERIFY(fixture.dialogs.messages.isEmpty());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(fixture.window->Label4->text(), QString());
    QCOMPARE(fixture.playlistContent(), QByteArray());
}

void TestPlaylist::unreadableFileIsLeftAlone_data()
{
    QTest::addColumn<bool>("asDirectory");
    // The two rows fail in different ways: a directory is not a file with lines at all, while the
    // second is an ordinary file whose permissions refuse the reading.
    QTest::newRow("directory of that name") << true;
    QTest::newRow("no read permission") << false;
}

void TestPlaylist::unreadableFileIsLeftAlone()
{
    QFETCH(bool, asDirectory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString playlist = dir.filePath(QStringLiteral("o_playlist.ini"));
    if (asDirectory) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("o_playlist.ini")));
    } else {
        if (::geteuid() == 0) {
            // Root reads files whatever their permissions: run this case as an unprivileged user.
            QProcess child;
            // Runs this same program as an unprivileged user, with its arguments picking out this
            // one row. In the child geteuid() is no longer 0, so it goes past this branch and does
            // the real check; it makes a temporary folder of its own, which it may write to.
            child.start(QStringLiteral("setpriv"),
                        {"--reuid=65534", "--regid=65534", "--clear-groups",
                         QCoreApplication::applicationFilePath(),
                         "unreadableFileIsLeftAlone:no read permission"});
            if (!child.waitForStarted())
                QSKIP("setpriv is not available to drop root privileges");
            QVERIFY(child.waitForFinished(60000));
            // The child's result becomes this test's result, and its output is the message if it
            // failed. A crash is told apart from an ordinary exit with a failure code.
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     child.readAllStandardOutput().constData());
            return;
        }
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Nine bytes, the size compared at the end of the test: a playlist emptied or written anew
        // after the failed read would show there.
        file.write("/m/a.mp3\n");
        file.close();
        // Done last, once the content is written and the file closed. Mode 0 shuts out the owner
        // as well.
        QVERIFY(::chmod(QFile::encodeName(playlist).constData(), 0) == 0);
    }

    // Declared before the window, which reports into it, so that it outlives the window.
    RecordingDialogs dialogs;
    TForm1 window(std::make_unique<ScriptedMediaDevice>(), dialogs, QFile::encodeName(dir.path()));
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].text.contains(playlist), qPrintable(dialogs.messages[0].text));
    QCOMPARE(dialogs.messages[0].caption, TForm1::productTitle);
    QCOMPARE(window.fileCount(), 0);
    QCOMPARE(window.Label4->text(), QString());
    // Looks at the file's kind and size alone, which needs no permission to read it.
    QCOMPARE(QFileInfo(playlist).isDir(), asDirectory);
    if (!asDirectory)
        QCOMPARE(QFileInfo(playlist).size(), 9);
}

void TestPlaylist::clearKeepsPlaying()
{
    WindowFixture fixture("/m/a.mp3\n/m/b.mp3\n");
    fixture.window->selectRow(1);
    fixture.window->ListBox1DblClick();
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    // Forgets the calls made by starting playback, so that the empty list expected below speaks of
    // the clearing alone.
    fixture.device->calls.clear();

    fixture.window->BitBtn1->click();
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(fixture.window->fileCount(), 0);
    // The label shows the count 0 here, not the blank text of a start with an empty file.
    QCOMPARE(fixture.window->Label4->text(), countPrefix + QLatin1Char('0'));
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    // Clearing must not send the device any command, not even one that would leave it in the same
    // state.
    QCOMPARE(fixture.device->calls, QStringList());
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
}

void TestPlaylist::deleteEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("messages");
    // The row that took the deleted one's place, the last when the last went.
    QTest::addColumn<int>("selectedAfter");

    const QByteArray three("/m/a.mp3\n/m/b.mp3\n/m/c.mp3\n");
    QTest::newRow("middle") << three << 1 << QByteArray("/m/a.mp3\n/m/c.mp3\n") << QStringList()
                            << 1;
    QTest::newRow("first") << three << 0 << QByteArray("/m/b.mp3\n/m/c.mp3\n") << QStringList()
                           << 0;
    QTest::newRow("last") << three << 2 << QByteArray("/m/a.mp3\n/m/b.mp3\n") << QStringList() << 1;
    // With no row selected the key does nothing: the file keeps its bytes and no message appears.
    QTest::newRow("none selected") << three << -1 << three << QStringList() << -1;
    // Once its only line is gone, the playlist is empty, so the message for an empty playlist
    // comes and no row is left to select.
    QTest::newRow("only entry") << QByteArray("/m/a.mp3\n") << 0 << QByteArray()
                                << QStringList{emptyText} << -1;
    QTest::newRow("empty list") << QByteArray() << -1 << QByteArray() << QStringList{emptyText}
                                << -1;
    // A deletion writes the remaining lines with plain line ends: "\r\n" becomes "\n", and the
    // last line gets the end it lacked.
    QTest::newRow("CRLF, no final end") << QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3") << 0
                                        << QByteArray("/m/b.mp3\n/m/c.mp3\n") << QStringList() << 0;
}

void TestPlaylist::deleteEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(int, selected);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, messages);
    QFETCH(int, selectedAfter);

    WindowFixture fixture(content);
    // Opening the window on an empty file already raised a message. Dropping it leaves those that
    // the key press causes.
    fixture.dialogs.messages.clear();
    fixture.window->selectRow(selected);
    fixture.window->ListBox1->setFocus();
    QTest::keyClick(fixture.window->ListBox1, Qt::Key_Delete);

    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(fixture.dialogs.texts(), messages);
    // Works as a line count because every `after` in the data ends its last line; empty content
    // gives 0.
    const int lines = int(after.count('\n'));
    QCOMPARE(fixture.window->fileCount(), lines);
    QCOMPARE(fixture.rows().size(), lines);
    if (lines > 0) {
        // The rows are numbered anew after a deletion: whichever entry is now first has to read
        // "1. ".
        QCOMPARE(fixture.rows().first().left(3), QStringLiteral("1. "));
        QCOMPARE(fixture.window->Label4->text(), countPrefix + QString::number(lines));
    }
    QCOMPARE(fixture.window->selectedRow(), selectedAfter);
    // The selected row and the list's current index are separate, and the keyboard goes by the
    // current one. If they disagreed, pressing Delete again could act on another entry than the
    // one highlighted.
    QCOMPARE(fixture.window->ListBox1->currentIndex().row(), selectedAfter);
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
}

// A directory where the temporary file must go makes the deletion fail
// before anything is replaced: the playlist, the list and the count stay.
void TestPlaylist::failedDeleteChangesNothing()
{
    const QByteArray content("/m/a.mp3\n/m/b.mp3\n");
    WindowFixture fixture(content);
    // A file can't be opened for writing under a name that a directory holds, and this fails for
    // root too, which a permission would not.
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("o_temp.ini")));
    // Taken before the key press, to compare the rows one by one afterwards.
    const QStringList rows = fixture.rows();

    fixture.window->selectRow(0);
    QTest::keyClick(fixture.window->ListBox1, Qt::Key_Delete);

    QCOMPARE(fixture.dialogs.messages.size(), 1);
    const QString text = fixture.dialogs.messages[0].text;
    QVERIFY2(text.contains(fixture.dir.filePath(QStringLiteral("o_temp.ini"))), qPrintable(text));
    // This is the system's own text for the error, so the message passes on the real cause as well
    // as the path. It is in English, so the run needs a locale with English system messages.
    QVERIFY2(text.contains(QStringLiteral("Is a directory")), qPrintable(text));
    QCOMPARE(fixture.playlistContent(), content);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(fixture.window->fileCount(), 2);
    QCOMPARE(fixture.window->Label4->text(), countPrefix + QLatin1Char('2'));
    // The directory isn't the playlist's own leftover, so cleaning up after the failure must not
    // remove it.
    QVERIFY(QFileInfo(fixture.dir.filePath(QStringLiteral("o_temp.ini"))).isDir());
}

void TestPlaylist::readEntry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("path");

    const QByteArray three("/m/a.mp3\n/m/b.mp3\r\n/m/c.mp3");
    QTest::newRow("first") << three << 0 << QByteArray("/m/a.mp3");
    QTest::newRow("CRLF line") << three << 1 << QByteArray("/m/b.mp3");
    QTest::newRow("last without end") << three << 2 << QByteArray("/m/c.mp3");
    // An index beyond the end is no error: 7 in a playlist of three lines gives the third.
    QTest::newRow("past the end reads the last") << three << 7 << QByteArray("/m/c.mp3");
    // With no lines there is no last one to fall back to, so the result is an empty path.
    QTest::newRow("no lines") << QByteArray() << 0 << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n/m/a.mp3\n") << 0 << QByteArray();
    QTest::newRow("non-UTF-8 bytes")
        << QByteArray("/m/\xff.mp3\n") << 0 << QByteArray("/m/\xff.mp3");
    // A line longer than any path is read as a load reads it: its first 4097 bytes.
    QTest::newRow("4097 bytes, whole") << QByteArray(4097, 'x') + "\n"
                                       << 0 << QByteArray(4097, 'x');
    // One byte more than the row before, which shows where the limit lies: 4097 bytes are kept,
    // the 4098th is dropped.
    QTest::newRow("4098 bytes, cut") << QByteArray(4098, 'x') + "\n" << 0 << QByteArray(4097, 'x');
    QTest::newRow("4098 bytes without a line end, cut")
        << "/m/a.mp3\n" + QByteArray(4098, 'x') << 1 << QByteArray(4097, 'x');
    // The end of the line lies far past the part that is kept, so the cut must not depend on
    // finding it in the same buffer.
    QTest::newRow("1 MB, cut") << QByteArray(1 << 20, 'x') + "\r\n" << 0 << QByteArray(4097, 'x');
    // The cut shortens the long line's text, not its place in the file: the entries after it must
    // still be found at their true offsets.
    const QByteArray afterLongLine =
        "/m/a.mp3\n/m/" + QByteArray(100000, 'n') + "\n/m/c.mp3\n/m/d.mp3\n";
    QTest::newRow("after a 100 KB line") << afterLongLine << 2 << QByteArray("/m/c.mp3");
    QTest::newRow("two after a 100 KB line") << afterLongLine << 3 << QByteArray("/m/d.mp3");
}

void TestPlaylist::readEntry()
{
    QFETCH(QByteArray, content);
    QFETCH(int, index);
    QFETCH(QByteArray, path);

    WindowFixture fixture(content);
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    // readEntry() goes by the offsets learnt here; without the load there would be no line index
    // to read by.
    playlist.load();
    QCOMPARE(playlist.readEntry(index), path);
    // A read of every line takes each as the read of one does.
    const QList<QByteArray> entries = playlist.readAllEntries();
    QCOMPARE(entries.value(std::clamp<qsizetype>(index, 0, entries.size() - 1)), path);
    // So does the packed read, to the last byte of its buffer.
    const NameList packed = playlist.readAllEntriesPacked();
    // The counts are compared first, so that the loop doesn't ask the packed list for an entry it
    // lacks.
    QCOMPARE(packed.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        QCOMPARE(packed.at(i), entries.at(i));
}

// A playlist that is one line of 512 MiB (a sparse file: zero bytes, no line
// end) with an entry after it: read in the memory of a buffer, the long line
// kept as its first 4097 bytes, every line where it was.
void TestPlaylist::endlessLineIsReadInBoundedMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("o_playlist.ini")));
    const qint64 endless = qint64(512) << 20;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // Sets the size without writing, so the 512 MiB take up a hole and no disk space.
    QCOMPARE(::ftruncate(fd, endless), 0);
    // Ten bytes right behind the hole: the first line end closes the long line, and "/m/b.mp3\n"
    // is the second entry.
    QCOMPARE(::pwrite(fd, "\n/m/b.mp3\n", 10, endless), ssize_t(10));
    ::close(fd);

    PlaylistFile playlist(QFile::encodeName(dir.path()));
    // The order matters: the peak is reset once the file is made, and both starting values are
    // taken before the load, so that the load and the reads after it are what is measured.
    resetPeakMemory();
    const qint64 before = peakMemoryKib();
    const qint64 readBefore = bytesRead();
    const PlaylistFile::Loaded loaded = playlist.load();
    // The hole is jumped, not read as zeros.
    const qint64 read = bytesRead() - readBefore;
    // The bound is a thirty-second of the file, well above what /proc and the buffers add and far
    // below what reading the hole would take.
    QVERIFY2(read < qint64(16) << 20, qPrintable(QStringLiteral("read %1 bytes").arg(read)));
    QCOMPARE(loaded.names.size(), 2);
    QCOMPARE(playlist.readEntry(0), QByteArray(4097, '\0'));
    QCOMPARE(playlist.readEntry(1), QByteArray("/m/b.mp3"));
    QCOMPARE(playlist.readAllEntries(), (QList<QByteArray>{QByteArray(4097, '\0'), "/m/b.mp3"}));
    const NameList packed = playlist.readAllEntriesPacked();
    QCOMPARE(packed.size(), 2);
    QCOMPARE(packed.at(0), QByteArray(4097, '\0'));
    QCOMPARE(packed.at(1), QByteArrayView("/m/b.mp3"));
    // Room for the lines as read, not for the hole's half gigabyte.
    QVERIFY2(packed.byteCapacity() < 64 * 1024,
             qPrintable(QStringLiteral("%1 bytes reserved").arg(packed.byteCapacity())));
    // Taken after the load, the single reads and both reads of all lines, and before the removal
    // below, so the bound speaks for all of the former and not for the removal.
    const qint64 grown = peakMemoryKib() - before;
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer's shadow and freed-memory quarantine add their own
    // few megabytes; reading the whole line would still grow by gigabytes.
    constexpr qint64 boundKib = 64 * 1024;
#else
    constexpr qint64 boundKib = 32 * 1024;
#endif
    QVERIFY2(grown < boundKib, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));

    // Taking another entry out keeps a line in its place.
    playlist.removeEntry(1);
    // The long line stays entry 0 and still reads as its first 4097 bytes once the file has been
    // written without its neighbour.
    QCOMPARE(playlist.lineCount(), 1);
    QCOMPARE(playlist.readEntry(0), QByteArray(4097, '\0'));
}

void TestPlaylist::appendAfterLastLineWithoutEnd()
{
    WindowFixture fixture("/m/a.mp3");
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    playlist.load();
    playlist.append({"/n/b.mp3", "/n/c.mp3"});
    // The last line gets its end before the new paths are written; otherwise the first of them
    // would be joined to it as "/m/a.mp3/n/b.mp3".
    QCOMPARE(fixture.playlistContent(), QByteArray("/m/a.mp3\n/n/b.mp3\n/n/c.mp3\n"));
    // The line index follows the append without another load, including the line that had no end
    // when it was read.
    QCOMPARE(playlist.lineCount(), 3);
    QCOMPARE(playlist.readEntry(0), QByteArray("/m/a.mp3"));
    QCOMPARE(playlist.readEntry(2), QByteArray("/n/c.mp3"));

    // A playlist removed since it was loaded is not recreated by an append.
    QVERIFY(QFile::remove(QFile::decodeName(fixture.playlistPath())));
    // Creating the file anew would leave a playlist holding just the new path while the lines
    // known from the load are gone.
    QVERIFY_THROWS_EXCEPTION(EInOutError, playlist.append({"/n/d.mp3"}));
    QVERIFY(!QFile::exists(QFile::decodeName(fixture.playlistPath())));
}

void TestPlaylist::changedFileIsRefused_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("read an entry") << Operation::ReadEntry;
    QTest::newRow("remove an entry") << Operation::RemoveEntry;
    QTest::newRow("append") << Operation::Append;
}

// Another program added a line without its end since the load: the offsets
// known no longer match the file, so every operation by line is refused
// and the file stays as the other program left it. Loaded again, the file
// takes the operation, and an append starts on a fresh line.
void TestPlaylist::changedFileIsRefused()
{
    QFETCH(Operation, operation);
    WindowFixture fixture("/m/a.mp3\n/m/b.mp3\n");
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    playlist.load();
    QVERIFY(playlist.isUnchanged());
    // O_APPEND stands in for the default O_TRUNC here, so the two known lines stay and the new one
    // follows them.
    writeFile(playlist.path(), "/o/c.mp3", O_APPEND);
    QVERIFY(!playlist.isUnchanged());
    const QByteArray changed("/m/a.mp3\n/m/b.mp3\n/o/c.mp3");

    // Used twice, first on the stale index and then after a fresh load. It returns what was read;
    // the operations that read nothing return an empty array.
    const auto run = [&] {
        switch (operation) {
        case Operation::ReadEntry:
            // Entry 1 lies at the same offset as before the change, yet reading it is refused too:
            // the check is on the file as a whole, not on the line asked for.
            return playlist.readEntry(1);
        case Operation::RemoveEntry:
            // Entry 2 is the other program's line, which the index doesn't have until the file is
            // loaded again.
            playlist.removeEntry(2);
            return QByteArray();
        default:
            playlist.append({"/n/d.mp3"});
            return QByteArray();
        }
    };
    // Stays empty if nothing is thrown, so an operation that wrongly succeeds fails the checks of
    // the text below.
    QString text;
    try {
        run();
    } catch (const EInOutError &error) {
        text = error.text();
    }
    QVERIFY2(text.contains(QStringLiteral("інша програма змінила його")), qPrintable(text));
    QVERIFY2(text.contains(QFile::decodeName(playlist.path())), qPrintable(text));
    QCOMPARE(fixture.playlistContent(), changed);

    QCOMPARE(playlist.load().names.size(), 3);
    const QByteArray read = run();
    // The playlist's own write must not look like another program's, or each change would need a
    // load before the next.
    QVERIFY(playlist.isUnchanged());
    switch (operation) {
    case Operation::ReadEntry:
        QCOMPARE(read, QByteArray("/m/b.mp3"));
        break;
    case Operation::RemoveEntry:
        QCOMPARE(fixture.playlistContent(), QByteArray("/m/a.mp3\n/m/b.mp3\n"));
        break;
    default:
        // The other program's line is closed first and the new path begins on a line of its own,
        // so both can be read as separate entries.
        QCOMPARE(fixture.playlistContent(), changed + "\n/n/d.mp3\n");
        QCOMPARE(playlist.readEntry(2), QByteArray("/o/c.mp3"));
        QCOMPARE(playlist.readEntry(3), QByteArray("/n/d.mp3"));
        break;
    }
}

// A mark is four decimal numbers one space apart: the file's device and inode, the size at which
// the append began and the size it would end with. Signs, hexadecimal digits, doubled or leading
// spaces, a trailing line end, a fifth number or a missing one, and numbers that don't fit make it
// no mark at all, and the playlist keeps its bytes.
void TestPlaylist::appendMark_data()
{
    QTest::addColumn<MarkPlace>("place");
    QTest::addColumn<QByteArray>("content");
    // "{dev}" and "{ino}" stand for the file's device and inode; "{otherdev}"
    // and "{otherino}" for others.
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("after");

    // Two whole lines make 18 bytes and the torn one 6, so the file has 24 where the finished
    // append would have 27.
    const QByteArray torn("/m/a.mp3\n/m/b.mp3\n/n/c.m"); // an append of "/n/c.mp3\n" at 18
    const QByteArray whole("/m/a.mp3\n/m/b.mp3\n");
    const QByteArray lastWithoutEnd("/m/a.mp3\n/m/b.mp3");
    // Far longer than four numbers can be, like `padded` below, whose numbers would be right if
    // the zeros in front were skipped. Both are refused.
    const QByteArray huge(1000, '7');
    const QByteArray padded =
        "{dev} {ino} " + QByteArray(80, '0') + "18 " + QByteArray(80, '0') + "27";
    struct Case {
        const char *tag;
        QByteArray content;
        QByteArray mark;
        // Equal to `content` wherever the mark must cut nothing.
        QByteArray after;
    };
    // A cut needs a size between start and end, and goes back to the last line end at or after the
    // start. With "13 32" the old content is 13 bytes and its last line open: of the 27 bytes
    // present, the line end and "/n/c.mp3\n" reach 23, so "/n/d" goes. At 18 of 18 the append is
    // finished, at 24 of 18 something was added later, and at 17 from 17 nothing was written.
    // Start 12 has a line end neither before it nor at it, so no append can have begun there.
    const Case cases[] = {
        {"valid, torn last line", torn, "{dev} {ino} 18 27", whole},
        {"valid, torn after a whole new line", "/m/a.mp3\n/n/b.mp3\n/n/c", "{dev} {ino} 9 27",
         "/m/a.mp3\n/n/b.mp3\n"},
        {"valid, after a last line without its end", "/m/a.mp3\n/m/b\n/n/c.mp3\n/n/d",
         "{dev} {ino} 13 32", "/m/a.mp3\n/m/b\n/n/c.mp3\n"},
        {"valid, only the old line's end written", "/m/a.mp3\n/m/b\n/n/c", "{dev} {ino} 13 32",
         "/m/a.mp3\n/m/b\n"},
        {"valid, first append torn", "/n/a.mp", "{dev} {ino} 0 9", ""},
        {"append finished", whole, "{dev} {ino} 9 18", whole},
        {"stale, the file grew past the append", torn, "{dev} {ino} 9 18", torn},
        {"stale, nothing appended", lastWithoutEnd, "{dev} {ino} 17 30", lastWithoutEnd},
        {"start past the end", lastWithoutEnd, "{dev} {ino} 50 60", lastWithoutEnd},
        {"start inside a line", lastWithoutEnd, "{dev} {ino} 12 30", lastWithoutEnd},
        {"other inode", torn, "{dev} {otherino} 18 27", torn},
        {"other device", torn, "{otherdev} {ino} 18 27", torn},
        {"old style 0", lastWithoutEnd, "0", lastWithoutEnd},
        {"old style 9", lastWithoutEnd, "9", lastWithoutEnd},
        {"old style +0", lastWithoutEnd, "+0", lastWithoutEnd},
        {"old style, space 0", lastWithoutEnd, " 0", lastWithoutEnd},
        {"old style 0, one entry", "/m/a.mp3", "0", "/m/a.mp3"},
        {"negative start", torn, "{dev} {ino} -1 27", torn},
        {"signed start", torn, "{dev} {ino} +18 27", torn},
        {"start after its end", torn, "{dev} {ino} 27 18", torn},
        {"hexadecimal", torn, "{dev} {ino} 0x12 27", torn},
        {"two spaces", torn, "{dev}  {ino} 18 27", torn},
        {"leading space", torn, " {dev} {ino} 18 27", torn},
        {"line end after it", torn, "{dev} {ino} 18 27\n", torn},
        {"five numbers", torn, "{dev} {ino} 18 27 0", torn},
        {"three numbers", torn, "{dev} 18 27", torn},
        {"too large", torn, "{dev} {ino} 18 99999999999999999999", torn},
        {"empty", torn, "", torn},
        {"garbage", torn, "\xff\xfe junk", torn},
        {"huge", torn, huge, torn},
        {"huge, a valid record padded with zeros", torn, padded, torn},
    };
    for (const Case &markCase : cases) {
        // Each case runs twice, once for each place a mark can be in: both must be read by the
        // same rules.
        for (const auto &[placeName, place] :
             {std::pair{"attribute", MarkPlace::Attribute}, {"side file", MarkPlace::SideFile}})
            QTest::addRow("%s, %s", placeName, markCase.tag)
                << place << markCase.content << markCase.mark << markCase.after;
    }
}

// A mark found at the load: only a mark of this very file whose append
// cannot have finished cuts, and never below where that append began. Every
// mark is gone afterwards, whether it was honoured or not.
void TestPlaylist::appendMark()
{
    QFETCH(MarkPlace, place);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, after);

    // The window loads the playlist here, before the mark is put in place, so it is the second
    // load, through `playlist`, that meets the mark.
    WindowFixture fixture(content);
    PlaylistFile playlist(QFile::encodeName(fixture.dir.path()));
    const QByteArray filled = filledMark(mark, playlist.path());
    if (place == MarkPlace::Attribute) {
        // An empty mark is stored as well, as an attribute with a value of no bytes, and has to be
        // removed like the others.
        if (::setxattr(playlist.path().constData(), markAttribute, filled.constData(),
                       size_t(filled.size()), 0) != 0)
            QSKIP("the temporary folder keeps no user extended attributes");
    } else {
        writeFile(playlist.appendMarkPath(), filled);
    }

    const PlaylistFile::Loaded loaded = playlist.load();
    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(loaded.names.size(), linesOf(after).size());
    QCOMPARE(playlist.lineCount(), linesOf(after).size());
    // Both places are checked whichever one held the mark. A refused mark left behind could match
    // by chance once the file had changed.
    QVERIFY(!hasMarkAttribute(playlist.path()));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(playlist.appendMarkPath())));
}

void TestPlaylist::killedInTheMiddleOfAnAppend_data()
{
    QTest::addColumn<MarkPlace>("place");
    QTest::newRow("file system with user attributes") << MarkPlace::Attribute;
    QTest::newRow("file system without user attributes") << MarkPlace::SideFile;
}

// The append is stopped in the middle of a line, as a kill would stop it:
// a child process appends with a limit on the file size, and the kernel ends
// it (SIGXFSZ) when the write reaches the limit. The mark is there, and the
// next load cuts the torn line off.
void TestPlaylist::killedInTheMiddleOfAnAppend()
{
    QFETCH(MarkPlace, place);
    // Comes before everything else: without this return the child would set up the test again and
    // start a child of its own, and so on.
    if (qEnvironmentVariableIsSet(appendChildHome)) {
        appendUntilKilled(qgetenv(appendChildHome));
        return;
    }
    // Made only for the row that needs it, as setting up such a folder may not be possible on
    // every machine; the other row runs without it.
    std::unique_ptr<FolderWithoutXattrs> withoutXattrs;
    QTemporaryDir plain;
    QByteArray home = QFile::encodeName(plain.path());
    if (place == MarkPlace::SideFile) {
        withoutXattrs = std::make_unique<FolderWithoutXattrs>();
        if (!withoutXattrs->isValid())
            QSKIP(withoutXattrs->skipReason().constData());
        home = withoutXattrs->path();
    }
    const QByteArray before("/m/a.mp3\n");
    PlaylistFile playlist(home);
    writeFile(playlist.path(), before);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added to the whole system environment, so the child still finds what it needs to start, such
    // as its display platform.
    environment.insert(QString::fromLatin1(appendChildHome), QFile::decodeName(home));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The function name and the row's tag make the child run exactly this row, where it finds the
    // variable and goes to appendUntilKilled().
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("killedInTheMiddleOfAnAppend:") +
                 QString::fromUtf8(QTest::currentDataTag())});
    QVERIFY(child.waitForFinished(60000));
    // A signal counts as a crash. A normal exit would mean that the append was finished or
    // refused, or that a check in the child failed, which its output then tells.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAll().constData());

    const QByteArray torn = contentOf(playlist.path());
    // Shows that the append really stopped inside a line. With a stop at a line end there would be
    // nothing to cut, and the test would prove nothing.
    QVERIFY2(torn.startsWith(before) && !torn.endsWith('\n'), torn.constData());
    if (place == MarkPlace::Attribute) {
        // The child was killed as planned, but no attribute can be kept here, so this row has
        // nothing to check; the side file has a row of its own.
        if (!hasMarkAttribute(playlist.path()))
            QSKIP("the temporary folder keeps no user extended attributes");
    } else {
        QVERIFY(QFileInfo::exists(QFile::decodeName(playlist.appendMarkPath())));
    }

    const PlaylistFile::Loaded loaded = playlist.load();
    const QByteArray after = contentOf(playlist.path());
    // With 54 bytes written the file ends in "/n/1003.m". The cut goes back to 45 bytes, so the
    // first line and three whole new ones remain.
    QCOMPARE(after, torn.left(torn.lastIndexOf('\n') + 1));
    // The lines that arrived whole are kept: the load doesn't go back to where the append began.
    QVERIFY(after.size() > before.size());
    QCOMPARE(loaded.names.size(), linesOf(after).size());
    QVERIFY(!hasMarkAttribute(playlist.path()));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(playlist.appendMarkPath())));
}

void TestPlaylist::markStaysUntilItsAppendIsFlushed_data()
{
    // The same two rows serve both tests, as each needs the mark once in the attribute and once in
    // the side file.
    killedInTheMiddleOfAnAppend_data();
}

// Appends whose flush to the disk runs elsewhere: the mark stays until the
// flush of the last append has returned (a flush of an earlier one leaves
// the later one's), the line index follows each append at once, and a load
// in between, as after a kill, finds whole lines and cuts nothing.
void TestPlaylist::markStaysUntilItsAppendIsFlushed()
{
    QFETCH(MarkPlace, place);
    std::unique_ptr<FolderWithoutXattrs> withoutXattrs;
    QTemporaryDir plain;
    QByteArray home = QFile::encodeName(plain.path());
    if (place == MarkPlace::SideFile) {
        withoutXattrs = std::make_unique<FolderWithoutXattrs>();
        if (!withoutXattrs->isValid())
            QSKIP(withoutXattrs->skipReason().constData());
        home = withoutXattrs->path();
    }
    PlaylistFile playlist(home);
    writeFile(playlist.path(), "/m/a.mp3\n");
    QCOMPARE(playlist.load().names.size(), 1);
    // Looks just at the place this row is about, and reads the disk anew on each call.
    const auto marked = [&] {
        return place == MarkPlace::Attribute
                   ? hasMarkAttribute(playlist.path())
                   : QFileInfo::exists(QFile::decodeName(playlist.appendMarkPath()));
    };

    // Two appends are left open at once. Each returns a handle to flush and a number to report the
    // flush by.
    PlaylistFile::Unflushed first = playlist.appendUnflushed({"/n/b.mp3"});
    PlaylistFile::Unflushed second = playlist.appendUnflushed({"/n/c.mp3", "/n/d.mp3"});
    QVERIFY(first.file.isValid() && second.file.isValid());
    if (place == MarkPlace::Attribute && !marked())
        QSKIP("the temporary folder keeps no user extended attributes");
    // One loaded line, one from the first append and two from the second, counted before any
    // flush.
    QCOMPARE(playlist.lineCount(), 4);
    QCOMPARE(playlist.readEntry(3), QByteArray("/n/d.mp3"));
    QCOMPARE(::fdatasync(first.file.fd()), 0);
    // The first append is on the disk, but a later one isn't yet, so its report must not take away
    // the mark.
    playlist.appendFlushed(first.number);
    QVERIFY(marked());

    // Stands for the program started again after a kill. The file has the full size the mark
    // names, so this load cuts nothing and then removes the mark.
    PlaylistFile restarted(home);
    QCOMPARE(restarted.load().names.size(), 4);
    QCOMPARE(contentOf(playlist.path()), QByteArray("/m/a.mp3\n/n/b.mp3\n/n/c.mp3\n/n/d.mp3\n"));
    QVERIFY(!marked());

    // The first object keeps working after the other one's load: the file itself didn't change, so
    // its index still fits, and the new append puts a mark in place again.
    PlaylistFile::Unflushed third = playlist.appendUnflushed({"/n/e.mp3"});
    QVERIFY(marked());
    QCOMPARE(::fdatasync(second.file.fd()), 0);
    // A late report about the second append, while the third is still open: the mark now belongs
    // to the third and has to stay.
    playlist.appendFlushed(second.number);
    QVERIFY(marked());
    QCOMPARE(::fdatasync(third.file.fd()), 0);
    playlist.appendFlushed(third.number);
    QVERIFY(!marked());
    QCOMPARE(playlist.lineCount(), 5);
    QCOMPARE(playlist.load().names.size(), 5);
}

// The child's side: 100 lines appended with a file size limit that falls
// inside the fourth; the kernel ends the process there.
void TestPlaylist::appendUntilKilled(const QByteArray &home)
{
    PlaylistFile playlist(home);
    // Loaded before the limit is set, as the append needs the line index and the limit is meant to
    // hit the append alone.
    QCOMPARE(playlist.load().names.size(), 1);
    QList<QByteArray> paths;
    for (int i = 0; i < 100; ++i)
        paths << "/n/" + QByteArray::number(1000 + i) + ".mp3";
    // The process is meant to die by a signal that would normally leave a core file; this keeps
    // the folder free of one.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The limit is 54 bytes. Each new line is 12 bytes with its end, so behind the 9 already there
    // it leaves room for three whole lines and 9 bytes of the fourth. It holds for each file on
    // its own, so a mark in the side file has to fit under it as well. The default action is set
    // below because a signal ignored by the parent stays ignored here, and the write would then
    // fail with an error instead.
    const rlimit limit{rlim_t(9 + 3 * 13 + 6), RLIM_INFINITY};
    ::signal(SIGXFSZ, SIG_DFL);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    playlist.append(paths);
    // Reached if the append returns; the child then exits normally, which the parent reports as a
    // failure.
    QFAIL("the append went past the file size limit");
}

void TestPlaylist::linkedPlaylist_data()
{
    QTest::addColumn<QList<Operation>>("operations");
    QTest::addColumn<QByteArray>("after"); // the target; "@" stands for the imported path

    QTest::newRow("delete") << QList{Operation::Delete} << QByteArray("/m/b.mp3\n");
    QTest::newRow("clear") << QList{Operation::Clear} << QByteArray();
    QTest::newRow("import") << QList{Operation::Import} << QByteArray("/m/a.mp3\n/m/b.mp3\n@\n");
    // The deletion puts a new file in the target's place. The import after it shows that the link
    // still leads there and that the changes don't end up in two files.
    QTest::newRow("delete, then import")
        << QList{Operation::Delete, Operation::Import} << QByteArray("/m/b.mp3\n@\n");
}

// o_playlist.ini is a link to a file in another folder: every change goes to
// that file, its replacements are made in its own folder, and the link stays.
void TestPlaylist::linkedPlaylist()
{
    QFETCH(QList<Operation>, operations);
    QFETCH(QByteArray, after);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray top = QFile::encodeName(root.path());
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("music"))));
    const QByteArray link = top + "/home/o_playlist.ini";
    const QByteArray target = top + "/elsewhere/real.ini";
    const QByteArray imported = top + "/music/new.mp3";
    writeFile(target, "/m/a.mp3\n/m/b.mp3\n");
    // An empty file will do, as the expected playlist line is just its path.
    writeFile(imported, {});
    // The link's text is relative, so it counts from the folder the link is in. Resolved from the
    // program's current folder it would lead elsewhere.
    QCOMPARE(::symlink("../elsewhere/real.ini", link.constData()), 0);

    RecordingDialogs dialogs;
    auto device = std::make_unique<ScriptedMediaDevice>();
    // Taken before the device moves into the window, which owns it from then on; the reference is
    // good for as long as the window lives.
    ScriptedMediaDevice &scripted = *device;
    TForm1 window(std::move(device), dialogs, top + "/home");
    QCOMPARE(window.fileCount(), 2);
    // Kept so that the current folder can be put back after each import, and a later operation or
    // test starts from the same place.
    const QString startDir = QDir::currentPath();
    for (const Operation operation : operations) {
        switch (operation) {
        case Operation::Delete:
            window.selectRow(0);
            window.ListBox1KeyDown(Qt::Key_Delete);
            break;
        case Operation::Clear:
            window.BitBtn1->click();
            break;
        default:
            // Set before the click, as this is the answer the folder dialog gives when the button
            // asks for one.
            dialogs.folderReply = top + "/music";
            window.BitBtn2->click();
            // The import goes on after the click returns, so the next operation and the checks
            // have to wait for its end.
            QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);
            QDir::setCurrent(startDir);
            break;
        }
    }

    // None of the rows deletes the last entry with the key, so not even the message for an empty
    // playlist is due.
    QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.texts().join('\n')));
    QVERIFY(isLink(link));
    QCOMPARE(QFile::symLinkTarget(QFile::decodeName(link)), QFile::decodeName(target));
    // replace() changes `after` itself, so from here on it holds the real path too.
    const QByteArray expected = after.replace('@', imported);
    QCOMPARE(contentOf(target), expected);
    QCOMPARE(window.fileCount(), linesOf(expected).size());
    // Looks in both folders: a temporary file left beside the link would be as wrong as one beside
    // the target.
    for (const char *folder : {"/home/", "/elsewhere/"})
        QVERIFY(!QFileInfo::exists(QFile::decodeName(top + folder + PlaylistFile::tempFileName)));
    // A cleared playlist has nothing to play. Otherwise the device must get the first path of the
    // target, which shows that reading goes through the link as well.
    if (!expected.isEmpty()) {
        window.selectRow(0);
        window.ListBox1DblClick();
        QCOMPARE(scripted.fileName(), linesOf(expected).first());
    }
}

void TestPlaylist::modelIsConsistent()
{
    PlaylistModel model;
    // Attached before the first change, so that it follows each one: it checks that the model's
    // signals and its row count agree, and any mismatch fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    NameList names;
    names.append("a.mp3");
    names.append("b.mp3");
    model.setNames(std::move(names));
    model.appendNames({"c.mp3"});
    QCOMPARE(model.rowCount(), 3);
    // Rows count from 0 and the numbers shown from 1; the appended name goes on from the two set
    // before it.
    QCOMPARE(model.data(model.index(2)).toString(), QStringLiteral("3. c.mp3"));
    QCOMPARE(model.data(model.index(0), Qt::SizeHintRole).toSize().height(), 13);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

// The program built here is also started as a child by two of its own tests, which rely on QtTest
// taking "function:row" as an argument.
QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
