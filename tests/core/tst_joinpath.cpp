// Paths of bytes joined and split, names that are no UTF-8 included.

#include "core/joinpath.h"

#include <QTest>

// Paths are compared as QByteArray throughout, since a Linux file name is a string of bytes that
// need not decode to text.
class TestJoinPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joined_data();
    void joined();
    void parent_data();
    void parent();
};

void TestJoinPath::joined_data()
{
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("folder") << QByteArray("/home/u") << QByteArray("o_playlist.ini")
                            << QByteArray("/home/u/o_playlist.ini");
    // A slash already at the end is not doubled; the root in the next row follows the same rule.
    QTest::newRow("folder with a slash")
        << QByteArray("/home/u/") << QByteArray("a") << QByteArray("/home/u/a");
    QTest::newRow("root") << QByteArray("/") << QByteArray("a") << QByteArray("/a");
    QTest::newRow("relative") << QByteArray("music") << QByteArray("a") << QByteArray("music/a");
    // An empty folder adds no slash: "/a" would name a file in the root instead of the current
    // folder.
    QTest::newRow("empty: the current folder")
        << QByteArray() << QByteArray("a") << QByteArray("a");
    // \xc3 opens a two-byte sequence that "(" cannot finish, so decoding to text and back would
    // change the name.
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("/m\xff\xfe/\x80") << QByteArray("\xc3(.tmp")
        << QByteArray("/m\xff\xfe/\x80/\xc3(.tmp");
    // Dots are copied as they are: "/a/../b/." is not shortened, which could lead elsewhere if "a"
    // is a symbolic link.
    QTest::newRow("dots kept") << QByteArray("/a/../b/.") << QByteArray("..c")
                               << QByteArray("/a/../b/./..c");
}

void TestJoinPath::joined()
{
    QFETCH(QByteArray, directory);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, path);
    QCOMPARE(JoinPath(directory, name.constData()), path);
}

void TestJoinPath::parent_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("parent");
    QTest::newRow("file") << QByteArray("/home/u/o_playlist.ini") << QByteArray("/home/u");
    QTest::newRow("under the root") << QByteArray("/a") << QByteArray("/");
    QTest::newRow("the root") << QByteArray("/") << QByteArray("/");
    // Without a slash the parent is ".", not an empty path.
    QTest::newRow("bare name") << QByteArray("a") << QByteArray(".");
    QTest::newRow("relative") << QByteArray("music/a") << QByteArray("music");
    QTest::newRow("link target up") << QByteArray("../x") << QByteArray("..");
    // Both slashes go, leaving "/a" and not "/a/".
    QTest::newRow("doubled slash") << QByteArray("/a//b") << QByteArray("/a");
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("/m\xff\xfe/\x80.ini") << QByteArray("/m\xff\xfe");
}

void TestJoinPath::parent()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, parent);
    QCOMPARE(ParentFolder(path), parent);
}

// Only bytes are handled here, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestJoinPath)
#include "tst_joinpath.moc"
