// The cover pictures kept for the desktop: whatever sits at a picture's name
// is replaced, never followed; a cache folder that is a link is not used; the
// cache keeps to its bound, the least recently shown pictures going first.
#include "mpris/coverartcache.h"

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stores one small picture under many conditions on a real file system and looks at what is left
// on disk. Each test builds a cache folder inside its own temporary directory, calls store(), and
// compares the returned path, or the empty string for a refusal, with the folder's entries. The
// helpers read, write and date files from outside the cache, so the checks don't rest on its own
// account. The length is given explicitly and covers all 16 bytes.
const QByteArray picture("\x89PNG\r\n\x1a\n a cover", 16);
// The name store() gives the bytes above as a PNG; changing the picture means changing this too.
const QString pictureName = QStringLiteral("381a6a5f1394651b94b39ea516e7eab170be43c0.png");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A marker instead of an empty array keeps a file that cannot be opened apart from one that is
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failed check leaves only this helper; the calling test is marked as failed but runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

bool isRegularFile(const QString &path)
{
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a regular file does not pass.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Sets when `path` was last shown, `secondsAgo` before now.
void setShown(const QString &path, int secondsAgo)
{
    const timespec now{::time(nullptr) - secondsAgo, 0};
    // Access and modification time are set alike, in that order.
    const timespec times[2] = {now, now};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

class TestCoverArtCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whatSitsAtTheName_data();
    void whatSitsAtTheName();
    void folderThatIsALinkIsNotUsed_data();
    void folderThatIsALinkIsNotUsed();
    void noCacheLocationNoCover_data();
    void noCacheLocationNoCover();
    void boundKeepsTheMostRecentlyShown();
    void pictureTooLargeForTheBoundIsNotKept();
};

void TestCoverArtCache::whatSitsAtTheName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("dangling symbolic link") << "dangling";
    QTest::newRow("symbolic link to a text file") << "link";
    QTest::newRow("hard link to a text file") << "hard link";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("file of other content") << "other";
    QTest::newRow("empty folder") << "folder";
    QTest::newRow("the picture, stored before") << "stored";
}

// Plants one kind of entry at the picture's name, stores the picture, and expects the same outcome
// whatever was there.
void TestCoverArtCache::whatSitsAtTheName()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("ostrel-player/art");
    QVERIFY(QDir().mkpath(folder));
    const QString name = folder + u'/' + pictureName;
    const QByteArray nameBytes = QFile::encodeName(name);
    // The target of both link kinds. The dangling link points at the path below, which must stay
    // absent.
    const QString text = dir.filePath("elsewhere.txt");
    const QString missing = dir.filePath("new.txt");
    writeFile(text, "keep me\n");
    // The "nothing" row matches no branch and leaves the name free.
    if (kind == "dangling")
        QCOMPARE(::symlink(QFile::encodeName(missing).constData(), nameBytes.constData()), 0);
    else if (kind == "link")
        QCOMPARE(::symlink(QFile::encodeName(text).constData(), nameBytes.constData()), 0);
    else if (kind == "hard link")
        QCOMPARE(::link(QFile::encodeName(text).constData(), nameBytes.constData()), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(nameBytes.constData(), 0644), 0);
    else if (kind == "other")
        writeFile(name, "not the picture");
    else if (kind == "folder")
        QCOMPARE(::mkdir(nameBytes.constData(), 0755), 0);
    else if (kind == "stored")
        QCOMPARE(CoverArtCache(folder).store(picture, "image/png"), name);

    // Writing through the entry would change the text file for either link, create the missing
    // file for the dangling one, and block on the FIFO, which has no reader.
    QCOMPARE(CoverArtCache(folder).store(picture, "image/png"), name);
    QVERIFY(isRegularFile(name));
    QCOMPARE(readFile(name), picture);
    // Catches a write through the hard link, which the regular-file check above cannot tell from a
    // replaced file.
    QCOMPARE(readFile(text), QByteArray("keep me\n"));
    QVERIFY(!QFile::exists(missing));
    // The picture must be the only entry, hidden ones included, so a leftover temporary file would
    // fail here.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{pictureName});
}

void TestCoverArtCache::folderThatIsALinkIsNotUsed_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("the pictures' folder") << "ostrel-player/art";
    QTest::newRow("the folder holding it") << "ostrel-player";
}

void TestCoverArtCache::folderThatIsALinkIsNotUsed()
{
    QFETCH(QString, link);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // Makes only the parent of the link, since symlink() fails if the name itself already exists.
    QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(link)).path()));
    QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(),
                       QFile::encodeName(dir.filePath(link)).constData()),
             0);

    // The same folder is asked for in both rows; in the second, the link sits one level above it.
    QCOMPARE(CoverArtCache(dir.filePath("ostrel-player/art")).store(picture, "image/png"),
             QString());
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCoverArtCache::noCacheLocationNoCover_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("relative") << "cache"
                              << "";
    QTest::newRow("absolute") << "/home/u/.cache"
                              << "/home/u/.cache/ostrel-player/art";
}

void TestCoverArtCache::noCacheLocationNoCover()
{
    QFETCH(QString, location);
    QFETCH(QString, folder);
    QCOMPARE(CoverArtCache::folderUnder(location), folder);
    // The absolute row stops at the path comparison, so nothing is written below that home folder.
    if (folder.isEmpty())
        QCOMPARE(CoverArtCache(CoverArtCache::folderUnder(location)).store(picture, "image/png"),
                 QString());
    // Where an empty location would lead if the subfolder were appended to it regardless.
    QVERIFY(!QFile::exists(QStringLiteral("/ostrel-player/art/") + pictureName));
}

// Room for four pictures of 45 bytes: each further one puts out the one shown
// longest ago, and showing a picture again makes it the most recent.
void TestCoverArtCache::boundKeepsTheMostRecentlyShown()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Four pictures take 180 of the 200 bytes; a fifth would make 225.
    const CoverArtCache cache(dir.filePath("ostrel-player/art"), 200);
    // Each letter gives different content and so a file of its own.
    const auto store = [&](char letter) {
        return cache.store(QByteArray(45, letter), "image/png");
    };
    QStringList paths;
    // The view ends before the literal's terminating zero, so the loop runs four times.
    for (const char letter : QByteArrayView("ABCD")) {
        paths << store(letter);
        QVERIFY(QFile::exists(paths.last()));
    }
    // Shown minutes apart, A first.
    for (int i = 0; i < 4; ++i)
        setShown(paths[i], 600 - i * 100);

    // A was shown 600 s ago, B 500, C 400 and D 300, so A makes room for E.
    paths << store('E');
    QVERIFY(!QFile::exists(paths[0]));
    // Puts E behind D in age, leaving B as the oldest.
    setShown(paths[4], 200);
    // Storing C again returns its old path and makes it recent without adding bytes.
    QCOMPARE(store('C'), paths[2]);
    paths << store('F');
    QVERIFY(!QFile::exists(paths[1]));
    // D, at 300 s, is now the oldest. Had storing C again not counted as showing it, C at 400 s
    // would have gone instead.
    paths << store('G');
    QVERIFY(!QFile::exists(paths[3]));
    for (const int kept : {2, 4, 5, 6})
        QVERIFY2(QFile::exists(paths[kept]), qPrintable(paths[kept]));
}

void TestCoverArtCache::pictureTooLargeForTheBoundIsNotKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("ostrel-player/art");
    // 51 bytes would fit into 200, yet are refused, while the test above keeps pictures of 45: a
    // single picture has a lower limit than the whole cache.
    QCOMPARE(CoverArtCache(folder, 200).store(QByteArray(51, 'x'), "image/png"), QString());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestCoverArtCache)
#include "tst_coverartcache.moc"
