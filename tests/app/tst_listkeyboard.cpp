// The list by keyboard alone: reaching it with Tab, and jumping to the row that plays.
#include "windowfixture.h"

#include "app/playlistview.h"
#include "playlist/playlistmodel.h"

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

// The entry the device opened last, 0-based, from its "/music/<n>.mp3" path; -1 for none.
int openedEntry(const ScriptedMediaDevice &device)
{
    if (device.openCount() == 0)
        return -1;
    const QByteArray file = device.openedFile();
    // The 7 bytes of "/music/" and the 4 of ".mp3" are cut off: "/music/12.mp3" is 13 bytes long,
    // mid(7, 2) gives "12", and the result is 11. A name that is not a number converts to 0 and so
    // gives -1 too.
    return file.mid(7, file.size() - 11).toInt() - 1;
}

// The window shown and active, the focus on the "+" button as at start.
void showActive(TForm1 &window)
{
    window.show();
    // A widget has keyboard focus only while its window is active. A failed check here returns
    // from this helper alone: the test is marked as failed, but its caller goes on.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.BitBtn2->setFocus();
    QVERIFY(window.BitBtn2->hasFocus());
}

} // namespace

// The tests build their own fixture, so no selection, search text or opened file carries over from
// one data row to the next.
class TestListKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabIntoTheListSelectsARow_data();
    void tabIntoTheListSelectsARow();
    void tabKeepsAChosenRow();
    void jumpToThePlayingRow_data();
    void jumpToThePlayingRow();
    void findAsYouType_data();
    void findAsYouType();
};

void TestListKeyboard::tabIntoTheListSelectsARow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    // 0-based like the selected row; -1 means that the key must not open a file.
    QTest::addColumn<int>("played");
    QTest::newRow("Enter plays row 1") << int(Qt::Key_Return) << 0 << 0;
    QTest::newRow("Down goes to row 2") << int(Qt::Key_Down) << 1 << -1;
}

// With no row selected, Tab into the list selects the row it frames (row 1 at
// start), so the next key acts on it.
void TestListKeyboard::tabIntoTheListSelectsARow()
{
    QFETCH(int, key);
    QFETCH(int, selected);
    QFETCH(int, played);
    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    showActive(window);
    // Without this precondition, row 0 found selected after Tab would not prove that Tab selected
    // it.
    QCOMPARE(window.selectedRow(), -1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(window.ListBox1->hasFocus());
    QCOMPARE(window.selectedRow(), 0);
    QTest::keyClick(window.ListBox1, Qt::Key(key));
    QCOMPARE(window.selectedRow(), selected);
    QCOMPARE(openedEntry(*fixture.device), played);
}

// A row already selected stays the one selected; a row framed but not selected
// (as after a deletion) becomes the selected one.
void TestListKeyboard::tabKeepsAChosenRow()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    showActive(window);
    window.selectRow(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(window.ListBox1->hasFocus());
    QCOMPARE(window.selectedRow(), 3);

    // The focus has to leave the list first, so that the second Tab enters it again.
    window.BitBtn2->setFocus();
    window.ListBox1->selectionModel()->clearSelection();
    window.ListBox1->setCurrentIndex({});
    // NoUpdate moves the current index, and with it the frame, but leaves the selection empty. The
    // view's own setCurrentIndex() would normally select the row as well.
    window.ListBox1->selectionModel()->setCurrentIndex(window.playlistModel().index(2),
                                                       QItemSelectionModel::NoUpdate);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(window.selectedRow(), 2);
}

void TestListKeyboard::jumpToThePlayingRow_data()
{
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("selected");
    QTest::newRow("far below the shown rows") << 900 << 3 << 900;
    QTest::newRow("the first row, from the last") << 0 << 999 << 0;
    // No row is played in this case, so Ctrl+J has to leave row 7 selected.
    QTest::newRow("nothing plays: the selection stays") << -1 << 7 << 7;
}

// Ctrl+J, from anywhere in the window, selects the row that plays and scrolls to it.
void TestListKeyboard::jumpToThePlayingRow()
{
    QFETCH(int, playing);
    QFETCH(int, selectedBefore);
    QFETCH(int, selected);
    WindowFixture fixture(WindowFixture::numberedPlaylist(1000));
    TForm1 &window = *fixture.window;
    showActive(window);
    if (playing >= 0) {
        window.selectRow(playing);
        window.ListBox1DblClick();
        QCOMPARE(window.playlistModel().playingRow(), playing);
    }
    // Playing a row left it selected, so the selection moves away; otherwise the later check would
    // pass even if Ctrl+J did nothing.
    window.selectRow(selectedBefore);
    // The view starts at the other row: with 900 playing it stands near row 3, so row 900 comes
    // into view only by scrolling.
    window.ListBox1->scrollTo(window.playlistModel().index(selectedBefore));
    // The key goes to the button, which shows that the shortcut does not depend on the list having
    // the focus.
    QTest::keyClick(window.BitBtn2, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(window.selectedRow(), selected);
    const QRect shown = window.ListBox1->visualRect(window.playlistModel().index(selected));
    // visualRect() is in viewport coordinates, and contains() wants the whole row: one cut off at
    // the edge fails.
    QVERIFY(window.ListBox1->viewport()->rect().contains(shown));
    if (playing >= 0)
        QVERIFY(window.ListBox1->hasFocus());
}

void TestListKeyboard::findAsYouType_data()
{
    // Names such as "F3" or "Backspace" stand for keys; other strings are sent as typed text.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("played");
    QTest::addColumn<QString>("message");
    const QByteArray none;
    const QByteArray gamma("/music/4 Gamma ray.mp3");

    QTest::newRow("letters find a name, any case")
        << QStringList{"б", "Е", "т"} << 1 << "Пошук: бЕт" << none << "";
    // "gam" has already moved the selection to row 3, and the "z" that matches nothing leaves it
    // there.
    QTest::newRow("no match: the selection stays")
        << QStringList{"g", "a", "m", "z"} << 3 << "Не знайдено: gamz" << none << "";
    QTest::newRow("F3 finds the next")
        << QStringList{"a", "l", "F3"} << 5 << "Пошук: al" << none << "";
    // "al" finds row 2 (Alpha), the first Ctrl+G row 5 (alphabet), and the second wraps round to
    // row 2.
    QTest::newRow("Ctrl+G finds the next, round again")
        << QStringList{"a", "l", "Ctrl+G", "Ctrl+G"} << 2 << "Пошук: al" << none << "";
    // "alphab" fits row 5 alone. The shortened "alpha" fits row 2 as well, but the selection must
    // not jump back.
    QTest::newRow("Backspace shortens the text")
        << QStringList{"a", "l", "p", "h", "a", "b", "Backspace"} << 5 << "Пошук: alpha" << none
        << "";
    QTest::newRow("Escape ends the search")
        << QStringList{"g", "a", "m", "Escape"} << 3 << "" << none << "";
    QTest::newRow("Enter plays the row found")
        << QStringList{"r", "a", "y", "Enter"} << 3 << "" << gamma << "";
    QTest::newRow("Space still says probel")
        << QStringList{"g", "Space"} << 3 << "" << none << "probel";
    QTest::newRow("digits find a row by its number")
        << QStringList{"5", "."} << 4 << "Пошук: 5." << none << "";
    // QString holds this character as two UTF-16 units, a surrogate pair; the last playlist entry
    // has it as four UTF-8 bytes.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    QTest::newRow("a character beyond the first plane joins the search")
        << QStringList{clef} << 6 << QStringLiteral("Пошук: ") + clef << none << "";
    // "c" finds row 6 and the longer text finds nothing. Backspace must take both units of the
    // pair, or half a character would stay behind the "c" in the status bar.
    QTest::newRow("Backspace takes such a character whole")
        << QStringList{"c", clef, "Backspace"} << 6 << "Пошук: c" << none << "";
}

// Typing in the list selects the next row whose text holds what was typed; the
// status bar shows the search text.
void TestListKeyboard::findAsYouType()
{
    QFETCH(QStringList, keys);
    QFETCH(int, selected);
    QFETCH(QString, status);
    QFETCH(QByteArray, played);
    QFETCH(QString, message);
    // The expected rows are 0-based positions in this list, so its order matters. The space after
    // \x9e also ends the hex escape, which would otherwise swallow the "c" of "clef".
    WindowFixture fixture("/music/1.mp3\n/music/Бета.mp3\n/music/Alpha.mp3\n"
                          "/music/4 Gamma ray.mp3\n/music/5.mp3\n/music/alphabet.mp3\n"
                          "/music/\xf0\x9d\x84\x9e clef.mp3\n");
    TForm1 &window = *fixture.window;
    showActive(window);
    window.selectRow(0);
    window.ListBox1->setFocus();
    // Messages from the window's start must not count as answers to the keys.
    fixture.dialogs.messages.clear();
    for (const QString &key : keys) {
        if (key == "F3")
            QTest::keyClick(window.ListBox1, Qt::Key_F3);
        else if (key == "Ctrl+G")
            QTest::keyClick(window.ListBox1, Qt::Key_G, Qt::ControlModifier);
        else if (key == "Backspace")
            QTest::keyClick(window.ListBox1, Qt::Key_Backspace);
        else if (key == "Escape")
            QTest::keyClick(window.ListBox1, Qt::Key_Escape);
        else if (key == "Enter")
            QTest::keyClick(window.ListBox1, Qt::Key_Return);
        else if (key == "Space")
            QTest::keyClick(window.ListBox1, Qt::Key_Space);
        else
            QTest::sendKeyEvent(QTest::KeyAction::Click, window.ListBox1, Qt::Key_unknown, key,
                                Qt::NoModifier);
        // Runs the event loop until the finder is done, so that a following F3, Enter or Backspace
        // acts on the row just found and not on the earlier selection.
        QTRY_VERIFY(!window.playlistModel().rowFinder().isSearching());
    }
    QCOMPARE(window.selectedRow(), selected);
    QCOMPARE(window.StatusBar1->currentMessage(), status);
    QCOMPARE(fixture.device->openedFile(), played);
    // Joining the texts makes a surplus message fail the comparison too; no message gives an empty
    // string.
    QCOMPARE(fixture.dialogs.texts().join("|"), message);
}

QTEST_MAIN(TestListKeyboard)
#include "tst_listkeyboard.moc"
