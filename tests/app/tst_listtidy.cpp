// "Прибрати повтори" and "Прибрати відсутні файли" in the list's menu, on the
// window: offered only when the list holds something to take out, the file and
// the rows afterwards, the report, the bold row and the queued entry that
// follow their entries, the list rewritten in the background whatever its
// length, and Ctrl+Z or "Повернути список" bringing the list back.
#include "recordingdialogs.h"
#include "scripteddevice.h"
#include "testfiles.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include "app/tform1.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistremovaljob.h"
#include "playlist/tidycensus.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

enum class Tidy { Repeats, Missing };

// The playlist of `names`, each a file in `dir`; the files whose names begin
// with "gone" are not made.
QByteArray makeEntries(const QTemporaryDir &dir, const QStringList &names)
{
    QByteArray content;
    for (const QString &name : names) {
        const QString path = QDir(dir.path()).filePath(name);
        if (!name.startsWith(u"gone")) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot make %s", qPrintable(path));
        }
        content += QFile::encodeName(path) + '\n';
    }
    return content;
}

QStringList numbered(const QStringList &names)
{
    QStringList rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows << QStringLiteral("%1. %2").arg(i + 1).arg(names[i]);
    return rows;
}

QAction *itemFor(TForm1 &window, Tidy tidy)
{
    return tidy == Tidy::Repeats ? window.RemoveRepeatsItem : window.RemoveMissingItem;
}

// Pops the list's menu up and waits for the count of the list: whether the
// item for `tidy` is offered then.
bool offered(TForm1 &window, Tidy tidy)
{
    window.ListBox1ContextPopup(QPoint(5, 5));
    // The count runs on a worker; the item follows its answer.
    auto *census = window.findChild<TidyCensus *>();
    if (!QTest::qWaitFor([census] { return !census->isRunning(); }, 10000))
        return false;
    const bool enabled = itemFor(window, tidy)->isEnabled();
    window.PopupMenu1->hide();
    return enabled;
}

} // namespace

Q_DECLARE_METATYPE(Tidy)

class TestListTidy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void itemsEndTheMenu();
    void tidyRewritesTheList_data();
    void tidyRewritesTheList();
    void offeredOnlyWithSomethingToTakeOut_data();
    void offeredOnlyWithSomethingToTakeOut();
    void queuedEntryBeginsOnItsNewRow();
    void countKeptWhileTheFileIsUnchanged();
    void appendedLinesAreCountedOn();
    void undoBringsTheListBack_data();
    void undoBringsTheListBack();
};

void TestListTidy::itemsEndTheMenu()
{
    WindowFixture fixture;
    const QList<QAction *> actions = fixture.window->PopupMenu1->actions();
    QVERIFY(actions.size() >= 2);
    QCOMPARE(actions[actions.size() - 2]->text(), QStringLiteral("Прибрати повтори"));
    QCOMPARE(actions.last()->text(), QStringLiteral("Прибрати відсутні файли"));
}

// Names in the list, the kind of tidy, the row playing (-1: none); the names
// left, the report, the bold row.
void TestListTidy::tidyRewritesTheList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Tidy>("tidy");
    QTest::addColumn<int>("playing");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("boldRow");

    const QStringList repeated{"a.mp3", "b.mp3", "a.mp3", "c.mp3", "b.mp3"};
    const QStringList withMissing{"a.mp3", "gone b.mp3", "c.mp3", "gone d.mp3", "e.mp3"};
    QTest::newRow("repeats") << repeated << Tidy::Repeats << 3
                             << QStringList{"a.mp3", "b.mp3", "c.mp3"} << "Прибрано записів: 2."
                             << 2;
    QTest::newRow("repeats, the playing one a repeat")
        << repeated << Tidy::Repeats << 4 << QStringList{"a.mp3", "b.mp3", "c.mp3"}
        << "Прибрано записів: 2." << 1;
    QTest::newRow("missing files")
        << withMissing << Tidy::Missing << 4 << QStringList{"a.mp3", "c.mp3", "e.mp3"}
        << "Прибрано записів: 2." << 2;
    QTest::newRow("missing files, the playing one missing")
        << withMissing << Tidy::Missing << 3 << QStringList{"a.mp3", "c.mp3", "e.mp3"}
        << "Прибрано записів: 2." << -1;
}

void TestListTidy::tidyRewritesTheList()
{
    QFETCH(QStringList, names);
    QFETCH(Tidy, tidy);
    QFETCH(int, playing);
    QFETCH(QStringList, left);
    QFETCH(QString, report);
    QFETCH(int, boldRow);

    WindowFixture fixture;
    fixture.writePlaylist(makeEntries(fixture.dir, names));
    TForm1 &window = *fixture.window;
    window.LoadPlaylist();
    // The fixture's window started on an empty list, and said so.
    fixture.dialogs.messages.clear();
    auto *removal = window.findChild<PlaylistRemovalJob *>();
    QVERIFY(removal);
    window.selectRow(playing);
    window.ListBox1DblClick();
    const QByteArray playingFile = fixture.device->fileName();
    QCOMPARE(window.playlistModel().playingRow(), playing);

    QVERIFY(offered(window, tidy));
    itemFor(window, tidy)->trigger();
    // Even a short list is written on the worker (each entry may wait on a
    // disk), and takes no other edit meanwhile.
    QVERIFY(removal->isRunning());
    QVERIFY(!window.BitBtn2->isEnabled());
    QTRY_VERIFY(!removal->isRunning());

    QCOMPARE(fixture.playlistContent(), makeEntries(fixture.dir, left));
    QCOMPARE(fixture.rows(), numbered(left));
    QCOMPARE(window.fileCount(), left.size());
    QCOMPARE(window.Label4->text(), QStringLiteral("Завантажено файлів: %1").arg(left.size()));
    QCOMPARE(statusMessage(window), report);
    QCOMPARE(window.playlistModel().playingRow(), boldRow);
    // Playback is not touched.
    QCOMPARE(fixture.device->fileName(), playingFile);
    QCOMPARE(fixture.device->state(), ScriptedMediaDevice::State::Playing);
    QVERIFY(window.BitBtn2->isEnabled());
    QVERIFY(!QFile::exists(fixture.dir.filePath(QStringLiteral("o_temp.ini"))));
    // Nothing is left to take out.
    QVERIFY(!offered(window, tidy));
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestListTidy::offeredOnlyWithSomethingToTakeOut_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("repeats");
    QTest::addColumn<bool>("missing");

    QTest::newRow("empty list") << QStringList{} << false << false;
    QTest::newRow("nothing to take out") << QStringList{"a.mp3", "b.mp3"} << false << false;
    QTest::newRow("a repeat") << QStringList{"a.mp3", "b.mp3", "a.mp3"} << true << false;
    QTest::newRow("a missing file") << QStringList{"a.mp3", "gone.mp3"} << false << true;
    QTest::newRow("a missing repeat") << QStringList{"gone.mp3", "gone.mp3"} << true << true;
    // No folder holds a name of 300 bytes: it is missing, though its folder is there.
    QTest::newRow("a name longer than any")
        << QStringList{"a.mp3", "gone" + QString(300, u'n') + ".mp3"} << false << true;
}

void TestListTidy::offeredOnlyWithSomethingToTakeOut()
{
    QFETCH(QStringList, names);
    QFETCH(bool, repeats);
    QFETCH(bool, missing);

    WindowFixture fixture;
    fixture.writePlaylist(makeEntries(fixture.dir, names));
    fixture.window->LoadPlaylist();
    QCOMPARE(offered(*fixture.window, Tidy::Repeats), repeats);
    QCOMPARE(offered(*fixture.window, Tidy::Missing), missing);
}

// The entry queued to follow the playing one begins on the row it has in the
// tidied list, and is the bold, selected row then.
void TestListTidy::queuedEntryBeginsOnItsNewRow()
{
    WindowFixture fixture;
    const QStringList names{"a.mp3", "a.mp3", "b.mp3", "c.mp3"};
    fixture.writePlaylist(makeEntries(fixture.dir, names));
    TForm1 &window = *fixture.window;
    window.LoadPlaylist();
    window.selectRow(2);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->askForNext(), makeEntries(fixture.dir, {"c.mp3"}).chopped(1));

    QVERIFY(offered(window, Tidy::Repeats));
    window.RemoveRepeatsItem->trigger();
    QTRY_COMPARE(fixture.rows(), numbered({"a.mp3", "b.mp3", "c.mp3"}));
    QCOMPARE(window.playlistModel().playingRow(), 1);

    QVERIFY(fixture.device->beginQueued());
    QTRY_COMPARE(window.playlistModel().playingRow(), 2);
    QCOMPARE(window.selectedRow(), 2);
    QCOMPARE(window.windowTitle(), QStringLiteral("3. c.mp3"));
}

// The menu opened again on the file as counted shows the items at once and
// counts nothing; after another program changed the file, it is counted again.
void TestListTidy::countKeptWhileTheFileIsUnchanged()
{
    WindowFixture fixture;
    fixture.writePlaylist(makeEntries(fixture.dir, {"a.mp3", "b.mp3", "a.mp3"}));
    TForm1 &window = *fixture.window;
    window.LoadPlaylist();
    auto *census = window.findChild<TidyCensus *>();
    QVERIFY(offered(window, Tidy::Repeats));

    for (int opening = 0; opening < 2; ++opening) {
        window.ListBox1ContextPopup(QPoint(5, 5));
        QVERIFY(!census->isRunning());
        QVERIFY(window.RemoveRepeatsItem->isEnabled());
        QVERIFY(!window.RemoveMissingItem->isEnabled());
        window.PopupMenu1->hide();
    }

    fixture.writePlaylist(makeEntries(fixture.dir, {"a.mp3", "gone.mp3"}));
    QVERIFY(window.reloadChangedPlaylist());
    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(census->isRunning());
    QVERIFY(!window.RemoveRepeatsItem->isEnabled());
    QTRY_VERIFY(window.RemoveMissingItem->isEnabled());
    QVERIFY(!window.RemoveRepeatsItem->isEnabled());
    window.PopupMenu1->hide();
}

// Lines this window appends are counted as they come, on top of the count
// kept: the menu opened afterwards knows at once. Lines appended to a file
// another program changed meanwhile are counted with it from the start.
void TestListTidy::appendedLinesAreCountedOn()
{
    WindowFixture fixture;
    const QByteArray first = makeEntries(fixture.dir, {"a.mp3", "b.mp3"});
    fixture.writePlaylist(first);
    TForm1 &window = *fixture.window;
    window.LoadPlaylist();
    auto *census = window.findChild<TidyCensus *>();
    QVERIFY(!offered(window, Tidy::Repeats));
    QVERIFY(!offered(window, Tidy::Missing));

    const QString added = fixture.dir.filePath(QStringLiteral("added.m3u8"));
    QVERIFY(writeFile(added, first.first(first.indexOf('\n') + 1) +
                                 makeEntries(fixture.dir, {"gone.mp3"})));
    window.ImportPlaylists({QFile::encodeName(added)});
    QTRY_VERIFY(!window.isImporting());
    QCOMPARE(window.fileCount(), 4);
    QTRY_VERIFY(!census->isRunning());

    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(!census->isRunning());
    QVERIFY(window.RemoveRepeatsItem->isEnabled());
    QVERIFY(window.RemoveMissingItem->isEnabled());
    window.PopupMenu1->hide();

    fixture.writePlaylist(makeEntries(fixture.dir, {"c.mp3"}));
    QVERIFY(writeFile(added, makeEntries(fixture.dir, {"d.mp3"})));
    window.ImportPlaylists({QFile::encodeName(added)});
    QTRY_VERIFY(!window.isImporting());
    QCOMPARE(window.fileCount(), 2);
    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(census->isRunning());
    QTRY_VERIFY(!census->isRunning());
    QVERIFY(!window.RemoveRepeatsItem->isEnabled());
    QVERIFY(!window.RemoveMissingItem->isEnabled());
    window.PopupMenu1->hide();
}

void TestListTidy::undoBringsTheListBack_data()
{
    QTest::addColumn<Tidy>("tidy");
    QTest::addColumn<bool>("byKey");

    QTest::newRow("repeats, Ctrl+Z") << Tidy::Repeats << true;
    QTest::newRow("repeats, menu") << Tidy::Repeats << false;
    QTest::newRow("missing, Ctrl+Z") << Tidy::Missing << true;
    QTest::newRow("missing, menu") << Tidy::Missing << false;
}

void TestListTidy::undoBringsTheListBack()
{
    QFETCH(Tidy, tidy);
    QFETCH(bool, byKey);

    WindowFixture fixture;
    const QStringList names{"a.mp3", "gone.mp3", "a.mp3", "b.mp3"};
    const QByteArray content = makeEntries(fixture.dir, names);
    fixture.writePlaylist(content);
    TForm1 &window = *fixture.window;
    window.LoadPlaylist();
    QVERIFY(offered(window, tidy));
    itemFor(window, tidy)->trigger();
    QTRY_COMPARE(window.fileCount(), 3);

    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(window.RestoreListItem->isEnabled());
    window.PopupMenu1->hide();
    if (byKey) {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.ListBox1->setFocus();
        QTest::keyClick(window.ListBox1, Qt::Key_Z, Qt::ControlModifier);
    } else {
        window.RestoreListItem->trigger();
    }
    QCOMPARE(fixture.playlistContent(), content);
    QCOMPARE(fixture.rows(), numbered(names));
    QCOMPARE(statusMessage(window), QStringLiteral("Повернуто записів: 4."));
    // Once.
    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(!window.RestoreListItem->isEnabled());
    window.PopupMenu1->hide();
}

QTEST_MAIN(TestListTidy)
#include "tst_listtidy.moc"
