// The playlist file reader on any content. The input becomes the playlist
// file; after loading, the rows, the line count and the line index must agree
// with a plain split of the bytes. Then one line is deleted and two appended,
// and the file and the index must still agree.
#include "core/filehandle.h"
#include "fuzzcheck.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <QList>
#include <unistd.h>

namespace {

QByteArray g_directory;

void removeDirectory()
{
    ::unlink((g_directory + '/' + PlaylistFile::fileName).constData());
    ::unlink((g_directory + '/' + PlaylistFile::tempFileName).constData());
    ::rmdir(g_directory.constData());
}

void writeFile(const QByteArray &path, const char *data, size_t size)
{
    FileHandle file = FileHandle::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(file.isValid());
    FUZZ_CHECK(writeAll(file.fd(), reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(file.close());
}

QByteArray readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    QByteArray content;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        FUZZ_CHECK(got > 0);
        content.append(buffer, got);
    }
    ::close(fd);
    return content;
}

// The lines as the format defines them: '\n' ends a line, the last line may
// lack its end, and one '\r' before the end is not part of the line.
QList<QByteArray> splitLines(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    if (content.isEmpty() || content.endsWith('\n'))
        lines.removeLast(); // the empty piece after the last line end
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// readEntry of every line (of 16 spread over a long file, and the last) and past both ends.
void checkIndex(const PlaylistFile &playlist, const QList<QByteArray> &lines)
{
    FUZZ_CHECK(playlist.lineCount() == lines.size());
    const qsizetype step = lines.size() > 16 ? lines.size() / 16 : 1;
    for (qsizetype i = 0; i < lines.size(); i += step)
        FUZZ_CHECK(playlist.readEntry(i) == lines[i]);
    if (!lines.isEmpty())
        FUZZ_CHECK(playlist.readEntry(lines.size() - 1) == lines.last());
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last();
    FUZZ_CHECK(playlist.readEntry(lines.size()) == last);
    FUZZ_CHECK(playlist.readEntry(-1) == (lines.isEmpty() ? QByteArray() : lines.first()));
}

// The file as the playlist writes it: '\n' line ends, and "\r\n" after an
// entry that itself ends in '\r', so that reading gives that '\r' back.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray content;
    for (const QByteArray &line : lines)
        content += line + (line.endsWith('\r') ? "\r\n" : "\n");
    return content;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every run flushes the file to the disk several times: a memory file
    // system keeps that cheap.
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    QByteArray pattern = QByteArray(base ? base : "/tmp") + "/fuzz_playlistfile.XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    g_directory = pattern;
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlaylistFile playlist(g_directory);
    writeFile(playlist.path(), reinterpret_cast<const char *>(data), size);
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines = splitLines(content);

    const PlaylistFile::Loaded loaded = playlist.load();
    FUZZ_CHECK(!loaded.created);
    FUZZ_CHECK(loaded.names.size() == lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(loaded.names.at(i) == RowName(lines[i]));
    checkIndex(playlist, lines);
    FUZZ_CHECK(readFile(playlist.path()) == content); // loading never writes

    // Delete one line (or none, one past the end), chosen by the input.
    const qsizetype doomed = qsizetype(size % size_t(lines.size() + 1));
    playlist.removeEntry(doomed);
    if (doomed < lines.size())
        lines.removeAt(doomed);
    FUZZ_CHECK(readFile(playlist.path()) == joined(lines));
    checkIndex(playlist, lines);

    // Paths hold no line break: the import leaves such names out.
    QByteArray path = content.left(64);
    path.replace('\n', ' ').replace('\r', ' ');
    const QList<QByteArray> added{"/music/a.mp3", path};
    playlist.append(added);
    lines += added;
    FUZZ_CHECK(readFile(playlist.path()) == joined(lines));
    checkIndex(playlist, lines);

    // A fresh load of the rewritten file sees the same lines.
    PlaylistFile reloaded(g_directory);
    FUZZ_CHECK(reloaded.load().names.size() == lines.size());
    checkIndex(reloaded, lines);
    return 0;
}
