// Playlists of other programs: what an .m3u, .m3u8 or .pls file yields, what
// makes reading it fail, and an .m3u8 written here read back path for path.
#include "syscallfault.h"

#include "core/apperror.h"
#include "playlist/foreignplaylist.h"
#include "playlist/playlistexport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stands for the test's own folder in contents and expected paths.
constexpr QByteArrayView kHere = "%D";

// Each marker in the text gives way to the folder: with "/tmp/t", "%D/lists/a.mp3" becomes
// "/tmp/t/lists/a.mp3", while "/abs/x.mp3" comes back as it was. The text is taken by value, so
// the caller's row data stays unchanged.
QByteArray withFolder(QByteArray text, const QByteArray &folder)
{
    return text.replace(kHere.toByteArray(), folder);
}

// Creates the file or empties an existing one. False when it cannot be opened or when fewer bytes
// were accepted than given; the file is closed as the function returns, before the code under test
// looks at it.
bool writeFile(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty. The callers compare with content that is not empty,
// so a missing file fails their comparison.
QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so that a leftover temporary file with a leading dot would show
// up in the comparisons.
QStringList namesIn(const QByteArray &folder)
{
    return QDir(QFile::decodeName(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The text ReadForeignPlaylist(path) raises in a child whose fcntl(F_SETFL)
// fails with EIO; empty when none came within 10 s.
QByteArray errorWhenModeChangesFail(const QByteArray &path)
{
    // The child writes its text to out[1] and the parent reads it from out[0]. The fault is set up
    // in a child because a seccomp filter cannot be taken off again: in this process it would
    // spoil the tests that follow.
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    // The child must not return into the test runner. It leaves by _exit, which skips exit
    // handlers and does not flush output buffers copied from the parent. The alarm ends it by
    // itself if the read hangs and nobody kills it.
    if (child == 0) {
        ::close(out[0]);
        ::alarm(20);
        // Stays as it is when the read returns normally. Every outcome handled here sends some
        // text, so the parent can tell them apart.
        QByteArray said = "no error raised";
        if (!FailSystemCall(__NR_fcntl, EIO, 1, F_SETFL))
            said = "no seccomp filter";
        else
            try {
                ReadForeignPlaylist(path);
            } catch (const EInOutError &error) {
                said = error.text().toUtf8();
            }
        (void)!::write(out[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has closed its own copy of the write end. Otherwise read() would never report the
    // end of the data after the child is gone, and the loop would run into its timeout.
    QByteArray said;
    char buffer[4096];
    pollfd readable{out[0], POLLIN, 0};
    // The 10 s apply to each wait, not to the whole loop. A timeout gives 0 and a failure -1, and
    // both end it; when the child has exited, poll still gives 1 and the read of 0 bytes ends it.
    while (::poll(&readable, 1, 10000) == 1) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, got);
    }
    ::close(out[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been killed and reaped by now, so none is left behind. Killing one that has
    // already exited does no harm: its process number stays taken until waitpid.
    return said;
}

} // namespace

// Most tests put a file into the fresh folder, call ReadForeignPlaylist or WritePlaylistM3u8 on it
// and compare the result, or the text of the EInOutError, exactly. The tests for overlong entries
// and for playlist names work on bytes alone and touch no disk.
class TestForeignPlaylist : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each test function and again before each data row. emplace() destroys
    // the previous QTemporaryDir, which removes its folder, so a row never meets the files of the
    // one before.
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_folder = QFile::encodeName(m_dir->path());
    }

    void readsEntries_data();
    void readsEntries();
    void entriesLongerThanAPathAreSkipped_data();
    void entriesLongerThanAPathAreSkipped();
    void recognisesPlaylistFiles_data();
    void recognisesPlaylistFiles();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void refusesOversizedFile();
    void failedModeChangeIsReportedAsItself();
    void writesM3u8();
    void roundTripKeepsEveryPath();
    void leavesOutPathsThatCannotBeReadBack();
    void replacesExistingPlaylistKeepingItsPermissions();
    void failedWriteLeavesNothingBehind();
    void failsInMissingFolder();

private:
    std::optional<QTemporaryDir> m_dir; // a fresh one for every test
    // The same folder as bytes. Paths are joined as bytes throughout, as the names tested need not
    // be valid UTF-8.
    QByteArray m_folder;
};

// The playlist lies in %D/lists, so relative entries are expected below that folder. The three
// numbers are the entries skipped as remote, as playlists and for a line break or NUL.
void TestForeignPlaylist::readsEntries_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("paths");
    QTest::addColumn<int>("remote");
    QTest::addColumn<int>("playlists");
    QTest::addColumn<int>("lineBreaks");

    QTest::newRow("relative and absolute")
        << QByteArray("list.m3u") << QByteArray("a.mp3\nsub/b.mp3\n../up.mp3\n./c.mp3\n/abs/x.mp3")
        << QByteArrayList{"%D/lists/a.mp3", "%D/lists/sub/b.mp3", "%D/up.mp3", "%D/lists/c.mp3",
                          "/abs/x.mp3"}
        << 0 << 0 << 0;
    // Only the text is worked on: "sub/.." cancels out though no such folder exists, and ".." at
    // the root stays at the root.
    QTest::newRow("normalised lexically")
        << QByteArray("list.m3u") << QByteArray("//music//./x.mp3\n/../../y.mp3\nsub/../z.mp3\n")
        << QByteArrayList{"/music/x.mp3", "/y.mp3", "%D/lists/z.mp3"} << 0 << 0 << 0;
    // The line of two spaces counts as blank, and a "#" makes a comment even of what looks like a
    // path. Neither is counted as a skipped entry.
    QTest::newRow("extended m3u, BOM, CRLF, blank lines")
        << QByteArray("list.m3u8")
        << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n/m/a b.mp3\r\n\r\n"
                      "  \r\n# a comment\r\n#/m/not-a-path.mp3\r\n/m/c.mp3")
        << QByteArrayList{"/m/a b.mp3", "/m/c.mp3"} << 0 << 0 << 0;
    QTest::newRow("old Mac line ends")
        << QByteArray("list.m3u") << QByteArray("a.mp3\rb.mp3\r")
        << QByteArrayList{"%D/lists/a.mp3", "%D/lists/b.mp3"} << 0 << 0 << 0;
    // Escapes decode to raw bytes in either case of hex digit, so %FF%fe gives two bytes that are
    // not UTF-8. An empty host and localhost mean this machine; the entry on otherhost is the one
    // counted as remote.
    QTest::newRow("file URIs")
        << QByteArray("list.m3u8")
        << QByteArray("file:///m/a%20b.mp3\nfile://localhost/m/c.mp3\nFILE:///m/%FF%fe.mp3\n"
                      "file:/m/d.mp3\nfile://otherhost/m/e.mp3\nfile:///m/%23f.mp3")
        << QByteArrayList{"/m/a b.mp3", "/m/c.mp3", "/m/\xFF\xFE.mp3", "/m/d.mp3", "/m/#f.mp3"} << 1
        << 0 << 0;
    QTest::newRow("streams and other schemes")
        << QByteArray("list.m3u")
        << QByteArray("http://radio.example/stream\nhttps://x.example/a.mp3\nrtsp://h/s\n"
                      "mms://h/s\nftp://h/a.mp3\nmy+own.scheme://x\nsmb://server/share/a.mp3\n"
                      "/m/kept.mp3")
        << QByteArrayList{"/m/kept.mp3"} << 7 << 0 << 0;
    QTest::newRow("8-bit encoding kept as bytes")
        << QByteArray("list.m3u") << QByteArray("caf\xE9.mp3\n/m/\xCF\xF1\xED.mp3\n")
        << QByteArrayList{"%D/lists/caf\xE9.mp3", "/m/\xCF\xF1\xED.mp3"} << 0 << 0 << 0;
    // The five are list.m3u in two spellings, two with extensions in capitals, and one given as a
    // file URI.
    QTest::newRow("itself and other playlists not followed")
        << QByteArray("list.m3u")
        << QByteArray("list.m3u\n./list.m3u\nother.M3U8\n/x/radio.PLS\nfile:///a/b.m3u\n"
                      "song.mp3\n")
        << QByteArrayList{"%D/lists/song.mp3"} << 0 << 5 << 0;
    // These bytes appear only once the URI is decoded. The NUL is counted together with the line
    // breaks, hence 3.
    QTest::newRow("line breaks and NUL in decoded names")
        << QByteArray("list.m3u8")
        << QByteArray("file:///m/b%0Ac.mp3\nfile:///m/b%0Dc.mp3\nfile:///m/%00.mp3\n/m/ok.mp3")
        << QByteArrayList{"/m/ok.mp3"} << 0 << 0 << 3;
    QTest::newRow("pls with NumberOfEntries")
        << QByteArray("list.pls")
        << QByteArray("[playlist]\nFile1=a.mp3\nTitle1=A\nLength1=10\nFile2=/abs/b.mp3\n"
                      "Title2=B\nLength2=-1\nNumberOfEntries=2\nVersion=2\n")
        << QByteArrayList{"%D/lists/a.mp3", "/abs/b.mp3"} << 0 << 0 << 0;
    // Entries are ordered by the number in the key, not by their place in the file or as text:
    // file10 comes first here but is expected last, after File9.
    QTest::newRow("pls keys out of order, in any case")
        << QByteArray("list.PLS")
        << QByteArray("[Playlist]\r\nfile10=j.mp3\r\nFILE2=b.mp3\r\nFile9=i.mp3\r\n"
                      "File1=a.mp3\r\nNumberOfEntries=4\r\n")
        << QByteArrayList{"%D/lists/a.mp3", "%D/lists/b.mp3", "%D/lists/i.mp3", "%D/lists/j.mp3"}
        << 0 << 0 << 0;
    // The count is no limit: it says 1, yet both entries are expected.
    QTest::newRow("pls with wrong or missing count")
        << QByteArray("list.pls")
        << QByteArray("[playlist]\nNumberOfEntries=1\nFile1=a.mp3\n"
                      "File2=b.mp3\n")
        << QByteArrayList{"%D/lists/a.mp3", "%D/lists/b.mp3"} << 0 << 0 << 0;
    // File1 of the section [other] is ignored, and spaces around the key and value are dropped.
    // File1 of [playlist] is remote and File3 is a playlist, so one path is left. FileX and File0
    // are no entries at all: they add neither a path nor a count.
    QTest::newRow("pls without count, other sections, URLs")
        << QByteArray("list.pls")
        << QByteArray("\xEF\xBB\xBF[other]\nFile1=/no/x.mp3\n[playlist]\nFile1 = "
                      "http://radio.example/s\nFile2= file:///m/a.mp3 \nFile3=list.pls\n"
                      "FileX=/no/y.mp3\nFile0=/no/z.mp3\n")
        << QByteArrayList{"/m/a.mp3"} << 1 << 1 << 0;
}

void TestForeignPlaylist::readsEntries()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, paths);
    QFETCH(int, remote);
    QFETCH(int, playlists);
    QFETCH(int, lineBreaks);
    // One level below the test's folder, so that "../up.mp3" still ends up inside it.
    QVERIFY(QDir().mkpath(m_dir->filePath("lists")));
    const QByteArray path = m_folder + "/lists/" + fileName;
    QVERIFY(writeFile(path, content));

    const ForeignPlaylist read = ReadForeignPlaylist(path);

    QByteArrayList expected;
    for (const QByteArray &one : paths)
        expected.append(withFolder(one, m_folder));
    QCOMPARE(read.paths, expected);
    QCOMPARE(read.remoteEntries, remote);
    QCOMPARE(read.playlistEntries, playlists);
    QCOMPARE(read.lineBreakEntries, lineBreaks);
    // Entries that are too long count in this sum as well, so the equality also shows that no row
    // had one.
    QCOMPARE(read.skippedEntries(), remote + playlists + lineBreaks);
}

// No file can be opened by a path of more than 4,095 bytes (PATH_MAX with its
// NUL): such an entry is skipped and counted, whatever its length.
void TestForeignPlaylist::entriesLongerThanAPathAreSkipped_data()
{
    QTest::addColumn<QByteArray>("playlistPath");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qsizetype>>("keptSizes");
    QTest::addColumn<int>("tooLong");

    const QByteArray m3u("/lists/list.m3u");
    // One slash and 4,094 letters make 4,095 bytes, the longest path kept; the next row has one
    // byte more.
    QTest::newRow("path of 4095 bytes")
        << m3u << "/" + QByteArray(4094, 'a') << QList<qsizetype>{4095} << 0;
    QTest::newRow("path of 4096 bytes")
        << m3u << "/" + QByteArray(4095, 'a') << QList<qsizetype>{} << 1;
    // The entries on both sides, 8 bytes each, must survive: an overlong line does not end the
    // reading.
    QTest::newRow("10 MB line among short ones")
        << m3u << "/m/a.mp3\n/" + QByteArray(10 << 20, 'a') + ".mp3\n/m/b.mp3"
        << QList<qsizetype>{8, 8} << 1;
    // The folder adds "/lists/", 7 bytes: 4,089 + 7 = 4,096 is too long, 4,088 + 7 = 4,095 just
    // fits.
    QTest::newRow("relative entry made too long by the folder")
        << m3u << QByteArray(4089, 'a') + "\n" + QByteArray(4088, 'b') << QList<qsizetype>{4095}
        << 1;
    // Each "%61" is one letter, so the path is a slash and 4,095 letters: 4,096 bytes, one too
    // many.
    QTest::newRow("URI decoded to 4096 bytes")
        << m3u << "file:///" + QByteArray("%61").repeated(4095) << QList<qsizetype>{} << 1;
    // Control characters are kept and counted as ordinary bytes: 3 for "/m/", 1 for escape, 4 for
    // "[31m", 1 for the bell and 4 for ".mp3" make 13.
    QTest::newRow("control characters and a long line")
        << m3u << "/m/\x1b[31m\a.mp3\n/" + QByteArray(5000, '\t') << QList<qsizetype>{13} << 1;
    QTest::newRow("pls entry") << QByteArray("/lists/list.pls")
                               << "[playlist]\nFile1=/" + QByteArray(4095, 'a') + "\nFile2=/m/c.mp3"
                               << QList<qsizetype>{8} << 1;
}

void TestForeignPlaylist::entriesLongerThanAPathAreSkipped()
{
    QFETCH(QByteArray, playlistPath);
    QFETCH(QByteArray, content);
    QFETCH(QList<qsizetype>, keptSizes);
    QFETCH(int, tooLong);

    // The content is handed over directly. The path serves as a name only: nothing here creates
    // /lists.
    const ForeignPlaylist read = ParseForeignPlaylist(content, playlistPath);
    QList<qsizetype> sizes;
    for (const QByteArray &path : read.paths)
        sizes << path.size();
    QCOMPARE(sizes, keptSizes);
    QCOMPARE(read.tooLongEntries, tooLong);
    // Equal to the one counter, so no other reason for skipping was counted.
    QCOMPARE(read.skippedEntries(), tooLong);
}

// The last extension decides, in any case of letters, and it needs its dot: "list.m3u.mp3" and a
// file called just "m3u" are no playlists.
void TestForeignPlaylist::recognisesPlaylistFiles_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("isPlaylist");
    QTest::newRow("m3u") << QByteArray("/a/list.m3u") << true;
    QTest::newRow("M3U8") << QByteArray("/a/LIST.M3U8") << true;
    QTest::newRow("Pls") << QByteArray("/a/radio.Pls") << true;
    QTest::newRow("non-UTF-8 name") << QByteArray("/a/\xFF.m3u") << true;
    QTest::newRow("mp3") << QByteArray("/a/song.mp3") << false;
    QTest::newRow("m3u inside the name") << QByteArray("/a/list.m3u.mp3") << false;
    QTest::newRow("bare extension as folder") << QByteArray("/a/m3u") << false;
}

void TestForeignPlaylist::recognisesPlaylistFiles()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, isPlaylist);
    QCOMPARE(IsPlaylistFile(path), isPlaylist);
}

// The first three reasons are the system's messages for ENOENT, EISDIR and ENOTDIR; the last is
// the program's own text.
void TestForeignPlaylist::refusesWhatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray("gone.m3u")
                             << QStringLiteral("No such file or directory");
    QTest::newRow("directory") << QByteArray("folder.m3u") << QStringLiteral("Is a directory");
    QTest::newRow("through a file")
        << QByteArray("plain.txt/x.m3u") << QStringLiteral("Not a directory");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here. A reader that waited would hang this row.
    QTest::newRow("FIFO, not waited on")
        << QByteArray("fifo.pls") << QStringLiteral("це не звичайний файл");
}

void TestForeignPlaylist::refusesWhatCannotBeRead()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    // The folder, the plain file and the FIFO are made for every row, and the row picks one by
    // name. "gone.m3u" is made by none of them.
    QVERIFY(QDir(m_dir->path()).mkdir("folder.m3u"));
    QVERIFY(writeFile(m_folder + "/plain.txt", "x"));
    QCOMPARE(::mkfifo((m_folder + "/fifo.pls").constData(), 0600), 0);
    const QByteArray path = m_folder + '/' + name;
    try {
        ReadForeignPlaylist(path);
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QCOMPARE(error.text(), QStringLiteral("Не вдалося прочитати плейліст \"%1\": %2")
                                   .arg(QString::fromUtf8(path), reason));
    }
}

// The file could be opened but not made blocking again: the report says so,
// and not that it is too large.
void TestForeignPlaylist::failedModeChangeIsReportedAsItself()
{
    const QByteArray path = m_folder + "/small.m3u";
    QVERIFY(writeFile(path, "/m/a.mp3\n"));
    // If the filter could not be set up, the text says that instead and the comparison fails; the
    // test is not skipped.
    const QByteArray said = errorWhenModeChangesFail(path);
    QCOMPARE(QString::fromUtf8(said),
             QStringLiteral("Не вдалося прочитати плейліст \"%1\": Input/output error")
                 .arg(QString::fromUtf8(path)));
}

void TestForeignPlaylist::refusesOversizedFile()
{
    const QByteArray path = m_folder + "/huge.m3u";
    // A valid entry at the start: a reader that cut the file off at the limit would return this
    // path instead of raising an error.
    QVERIFY(writeFile(path, "/m/a.mp3\n"));
    // Sparse: no disk space is spent on it.
    QCOMPARE(::truncate(path.constData(), kForeignPlaylistMaxBytes + 1), 0);
    try {
        ReadForeignPlaylist(path);
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QCOMPARE(error.text(), QStringLiteral("Не вдалося прочитати плейліст \"%1\": файл "
                                              "більший за 64 МіБ")
                                   .arg(QString::fromUtf8(path)));
    }
}

void TestForeignPlaylist::writesM3u8()
{
    const QByteArray path = m_folder + "/out.m3u8";
    // The result is the number of paths left out. A path that is not valid UTF-8 is written as a
    // file URI, with its space and percent sign escaped too; the others stay plain, as their "#"
    // is not at the start of the line.
    QCOMPARE(WritePlaylistM3u8(path, {"/m/a b.mp3", "/m/#1.mp3", "/m/\xFF x%.mp3"}), 0);
    QCOMPARE(readFile(path),
             QByteArray("#EXTM3U\n/m/a b.mp3\n/m/#1.mp3\nfile:///m/%FF%20x%25.mp3\n"));
    QCOMPARE(namesIn(m_folder), QStringList{"out.m3u8"});
}

// Each path has something a reader could mistake: doubled spaces, "#" after a slash, "file:" in
// the middle, or "%41", which must not turn into "A" on a plain line. The first path is repeated
// at the end, so the comparison also covers order and duplicates.
void TestForeignPlaylist::roundTripKeepsEveryPath()
{
    const QByteArrayList paths{"/m/plain.mp3",
                               "/m/with spaces/and  two.mp3",
                               "/m/#starts with hash.mp3",
                               "/#folder/#x.mp3",
                               "/m/caf\xE9 \xFF\xFE.mp3",
                               "/m/%41 literal percent.mp3",
                               "/m/file:/not-a-uri.mp3",
                               "/m/\xD0\x9F\xD1\x96\xD1\x81\xD0\xBD\xD1\x8F.mp3",
                               "/m/plain.mp3"};
    const QByteArray path = m_folder + "/round.m3u8";
    QCOMPARE(WritePlaylistM3u8(path, paths), 0);
    const ForeignPlaylist read = ReadForeignPlaylist(path);
    QCOMPARE(read.paths, paths);
    QCOMPARE(read.skippedEntries(), 0);
}

void TestForeignPlaylist::leavesOutPathsThatCannotBeReadBack()
{
    const QByteArray path = m_folder + "/out.m3u8";
    // Left out are the relative path and those with a line feed, a carriage return or a NUL.
    // Writing them as URIs would not help, as the reader skips such names once decoded. The last
    // path needs its size of 8 given, or it would end at the NUL as "/m/".
    QCOMPARE(WritePlaylistM3u8(path, {"relative.mp3", "/m/a\nb.mp3", "/m/ok.mp3", "/m/c\rd.mp3",
                                      QByteArray("/m/\0.mp3", 8)}),
             4);
    QCOMPARE(readFile(path), QByteArray("#EXTM3U\n/m/ok.mp3\n"));
}

void TestForeignPlaylist::replacesExistingPlaylistKeepingItsPermissions()
{
    const QByteArray path = m_folder + "/out.m3u8";
    QVERIFY(writeFile(path, "old content\n"));
    // Set by chmod, which the umask does not affect, so the mode to be kept is exactly known.
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    WritePlaylistM3u8(path, {"/m/new.mp3"});
    QCOMPARE(readFile(path), QByteArray("#EXTM3U\n/m/new.mp3\n"));
    struct stat info;
    QCOMPARE(::stat(path.constData(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(namesIn(m_folder), QStringList{"out.m3u8"});
}

// A folder in the target's place fails the rename, after the temporary file was written.
void TestForeignPlaylist::failedWriteLeavesNothingBehind()
{
    // The inner folder makes the target a folder that is not empty, and lets the end of the test
    // check that it was left alone.
    QVERIFY(QDir(m_dir->path()).mkpath("taken.m3u8/inside"));
    const QByteArray path = m_folder + "/taken.m3u8";
    try {
        WritePlaylistM3u8(path, {"/m/a.mp3"});
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QCOMPARE(error.text(), QStringLiteral("Не вдалося записати плейліст \"%1\": Is a directory")
                                   .arg(QString::fromUtf8(path)));
    }
    // Only the target is listed, so the temporary file has been removed.
    QCOMPARE(namesIn(m_folder), QStringList{"taken.m3u8"});
    QCOMPARE(namesIn(path), QStringList{"inside"});
}

// Folders missing on the way to the target are not created: the write is expected to fail with
// ENOENT.
void TestForeignPlaylist::failsInMissingFolder()
{
    const QByteArray path = m_folder + "/no/such/folder/out.m3u8";
    try {
        WritePlaylistM3u8(path, {"/m/a.mp3"});
        QFAIL("no error raised");
    } catch (const EInOutError &error) {
        QCOMPARE(error.text(),
                 QStringLiteral("Не вдалося записати плейліст \"%1\": No such file or directory")
                     .arg(QString::fromUtf8(path)));
    }
}

// Makes a main() with a QCoreApplication, so no display is needed. The .moc file is included
// because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestForeignPlaylist)
#include "tst_foreignplaylist.moc"
