// One level of undo for clearing the list: the list as it was is kept beside
// the playlist, and Ctrl+Z or "Повернути список" brings it back once, rows,
// count and file together.
#include "windowfixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Clears the list and tries the ways back: the key, the menu item and a direct call. Clearing
// empties the playlist file and leaves its former bytes in a copy beside it; restoring writes them
// back and removes the copy, which is why it works once. The last test changes the playlist after
// the clearing, or clears an empty one, and checks that the restore then leaves the file as it is.
const QByteArray threeEntries = "/music/1.mp3\n/music/2.mp3\n/music/3.mp3\n";

QByteArray keptCopy(const WindowFixture &fixture)
{
    QFile kept(QFile::decodeName(fixture.playlistPath() + ".undo"));
    // The marker tells a copy that is absent from one that is there but empty.
    return kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray("(none)");
}

void pressCtrlZ(TForm1 &window)
{
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
}

bool restoreOffered(TForm1 &window)
{
    window.ListBox1ContextPopup(QPoint(5, 5));
    const bool offered = window.RestoreListItem->isEnabled();
    // An open popup would take the keys that later steps send to the window.
    window.PopupMenu1->hide();
    return offered;
}

} // namespace

class TestRestoreList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearThenRestoreOnce();
    void restoreFromTheMenu();
    void nothingToRestore_data();
    void nothingToRestore();
};

void TestRestoreList::clearThenRestoreOnce()
{
    WindowFixture fixture(threeEntries);
    TForm1 &window = *fixture.window;
    window.show();
    // Shortcuts work in the active window only; without this wait Ctrl+Z could go unheard.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.BitBtn1->click();
    QCOMPARE(fixture.rows(), QStringList());
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(window.Label4->text(), QStringLiteral("Завантажено файлів: 0"));
    QCOMPARE(keptCopy(fixture), threeEntries);
    QCOMPARE(statusMessage(window),
             QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню."));
    QVERIFY(restoreOffered(window));

    pressCtrlZ(window);
    QCOMPARE(fixture.rows(), (QStringList{"1. 1.mp3", "2. 2.mp3", "3. 3.mp3"}));
    QCOMPARE(window.fileCount(), 3);
    QCOMPARE(window.Label4->text(), QStringLiteral("Завантажено файлів: 3"));
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(statusMessage(window), QStringLiteral("Повернуто записів: 3."));
    // The copy goes with the restore, so nothing is left for a second one.
    QCOMPARE(keptCopy(fixture), QByteArray("(none)"));
    QVERIFY(fixture.dialogs.messages.isEmpty());

    // Once: a second press changes nothing.
    pressCtrlZ(window);
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QVERIFY(!restoreOffered(window));
}

void TestRestoreList::restoreFromTheMenu()
{
    WindowFixture fixture(threeEntries);
    TForm1 &window = *fixture.window;
    QStringList items;
    for (const QAction *action : window.PopupMenu1->actions())
        items << action->text();
    // After the list's own edits, before the tidy-ups.
    QCOMPARE(items.indexOf(QStringLiteral("Повернути список")), items.size() - 3);
    window.BitBtn1Click();
    window.ListBox1ContextPopup(QPoint(5, 5));
    QVERIFY(window.RestoreListItem->isEnabled());
    window.RestoreListItem->trigger();
    window.PopupMenu1->hide();
    QCOMPARE(fixture.playlistContent(), threeEntries);
    QCOMPARE(window.fileCount(), 3);
}

void TestRestoreList::nothingToRestore_data()
{
    QTest::addColumn<QString>("after");
    // Here the window reloads the new file, while in the next row the file changes without the
    // window being told.
    QTest::newRow("an entry added since") << "append";
    QTest::newRow("changed by another program") << "outside";
    QTest::newRow("the list was empty") << "empty";
}

void TestRestoreList::nothingToRestore()
{
    QFETCH(QString, after);
    WindowFixture fixture(after == "empty" ? QByteArray() : threeEntries);
    TForm1 &window = *fixture.window;
    window.BitBtn1Click();
    QByteArray expected;
    if (after == "append") {
        expected = "/music/new.mp3\n";
        fixture.writePlaylist(expected);
        window.LoadPlaylist();
    } else if (after == "outside") {
        expected = "/elsewhere/x.mp3\n";
        fixture.writePlaylist(expected);
    }
    // In the row "outside" the window has not reread the file, so the item may still be offered
    // and either state passes; in the other rows it must be disabled.
    QVERIFY(!restoreOffered(window) || after == "outside");
    // Calls the handler directly, past a disabled menu item, so the handler itself has to refuse.
    window.RestoreListItemClick();
    QCOMPARE(fixture.playlistContent(), expected);
    // Holds for every row: after the refused attempt the item is no longer offered for "outside"
    // either.
    QVERIFY(!restoreOffered(window));
}

QTEST_MAIN(TestRestoreList)
#include "tst_restorelist.moc"
