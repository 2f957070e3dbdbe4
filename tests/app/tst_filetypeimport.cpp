// Every item of the file-type box, chosen and then imported by "+" from one
// folder of mixed music files.
#include "filetype/playabletypes.h"
#include "filetype/tform3.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Files of every type the box offers, letters in both cases, names that only
// look like a type, and subfolders (one whose name holds a full stop, one whose
// name ends like a type).
class MixedTree {
public:
    MixedTree()
    {
        for (const char *name :
             {"1 a.mp3",        "2 b.WMA",     "3 c.wav",     "4 d.mpg",       "5 e.flac",
              "6 f.OGG",        "7 g.opus",    "8 h.m4a",     "9 i.oga",       "10 j.flac.part",
              "11 k.m4b",       "12 l.Opus",   "13 m.mp4",    "sub/1 n.FLAC",  "sub/2 o.ogg",
              "sub/3 p.opus",   "sub/4 q.m4a", "sub/5 r.mp3", "Vol. 2/s.flac", "Vol. 2/t.opus",
              "album.ogg/u.ogg"}) {
            const QString path = dir.filePath(QString::fromUtf8(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(path));
        }
    }
    QByteArray path() const { return QFile::encodeName(dir.path()); }
    QTemporaryDir dir;
};

} // namespace

class TestFileTypeImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_startDir); }
    void eachItemImportsItsFiles_data();
    void eachItemImportsItsFiles();
    void typedTextIsAnswered();

private:
    QString m_startDir;
};

void TestFileTypeImport::eachItemImportsItsFiles_data()
{
    QTest::addColumn<int>("item"); // -1: nothing chosen
    QTest::addColumn<QStringList>("files");

    QTest::newRow("nothing chosen") << -1 << QStringList{"1 a.mp3", "sub/5 r.mp3"};
    QTest::newRow("*.mp3 [default]") << 0 << QStringList{"1 a.mp3", "sub/5 r.mp3"};
    QTest::newRow("*.wma") << 1 << QStringList{"2 b.WMA"};
    QTest::newRow("*.wav [demo]") << 2 << QStringList{"3 c.wav"};
    QTest::newRow("*.mpg [demo]") << 3 << QStringList{"4 d.mpg"};
    QTest::newRow("*.flac") << 4 << QStringList{"5 e.flac", "sub/1 n.FLAC", "Vol. 2/s.flac"};
    QTest::newRow("*.ogg") << 5 << QStringList{"6 f.OGG", "album.ogg/u.ogg", "sub/2 o.ogg"};
    QTest::newRow("*.opus") << 6
                            << QStringList{"7 g.opus", "12 l.Opus", "sub/3 p.opus",
                                           "Vol. 2/t.opus"};
    QTest::newRow("*.m4a") << 7 << QStringList{"8 h.m4a", "sub/4 q.m4a"};
    // The last item: every playable type in one import, in the walk's order.
    QTest::newRow("all types") << int(PlayableTypes().size())
                               << QStringList{"1 a.mp3",         "2 b.WMA",      "3 c.wav",
                                              "4 d.mpg",         "5 e.flac",     "6 f.OGG",
                                              "7 g.opus",        "8 h.m4a",      "12 l.Opus",
                                              "album.ogg/u.ogg", "sub/1 n.FLAC", "sub/2 o.ogg",
                                              "sub/3 p.opus",    "sub/4 q.m4a",  "sub/5 r.mp3",
                                              "Vol. 2/s.flac",   "Vol. 2/t.opus"};
}

void TestFileTypeImport::eachItemImportsItsFiles()
{
    QFETCH(int, item);
    QFETCH(QStringList, files);

    MixedTree tree;
    WindowFixture fixture;
    fixture.dialogs.messages.clear(); // the empty playlist's notice at start
    TForm1 &window = *fixture.window;
    window.BitBtn5->click();
    QVERIFY(window.Form3->isVisible());
    if (item >= 0)
        window.Form3->ComboBox1->setCurrentIndex(item);
    window.Form3->Button1->click();
    QVERIFY(!window.Form3->isVisible());
    // The mask reaches the window on its next timer tick.
    QTest::qWait(250);

    fixture.dialogs.folderReply = tree.path();
    window.BitBtn2->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);

    QByteArray lines;
    QStringList rows;
    for (const QString &file : files) {
        lines += tree.path() + '/' + file.toUtf8() + '\n';
        rows << QStringLiteral("%1. %2").arg(rows.size() + 1).arg(file.section(u'/', -1));
    }
    QCOMPARE(fixture.playlistContent(), lines);
    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(window.Label4->text(),
             QStringLiteral("Завантажено файлів: ") + QString::number(files.size()));
    QVERIFY2(fixture.dialogs.messages.isEmpty(), qPrintable(fixture.dialogs.texts().join(u'|')));
}

// Text typed into the box is not a type: the window says so, and what "+"
// looks for instead, in the status bar (a reader hears it).
void TestFileTypeImport::typedTextIsAnswered()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(1));
    TForm1 &window = *fixture.window;
    window.BitBtn5->click();
    QLineEdit *edit = window.Form3->ComboBox1->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("*.ogg;*.opus"));
    window.Form3->Button1->click();
    QCOMPARE(window.StatusBar1->currentMessage(),
             QStringLiteral("Можна обрати лише тип зі списку; «+» шукатиме *.mp3."));
    QCOMPARE(window.StatusBar1->toolTip(), QString()); // whole in the bar
    QCOMPARE(window.fileMask(), QStringLiteral("*.mp3"));
}

QTEST_MAIN(TestFileTypeImport)
#include "tst_filetypeimport.moc"
