// What a screen reader learns about the playlist's list: a list of named rows,
// the selected one selected and focused, events as the cursor moves, and rows
// made only when asked for, however long the list.
#include "accessibilityswitch.h"
#include "app/listfindkeys.h"
#include "app/playlistview.h"
#include "app/playlistviewaccessible.h"
#include "countingmodel.h"
#include "playlist/playlistmodel.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 13;

NameList names(const QList<QByteArray> &list)
{
    NameList result;
    for (const QByteArray &name : list)
        result.append(name);
    return result;
}

// A shown list of the four entries a.mp3 … d.mp3, ten rows high.
struct ListFixture {
    explicit ListFixture(QAbstractItemModel *custom = nullptr) : view(kRowHeight)
    {
        model.setNames(names({"a.mp3", "b.mp3", "Пісня.mp3", "d.mp3"}));
        view.setModel(custom ? custom : &model);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(200, 10 * kRowHeight + 5);
        view.show();
        view.activateWindow();
        view.setFocus();
        if (!QTest::qWaitForWindowActive(&view))
            qWarning("the list's window did not become active");
    }
    QAccessibleInterface *list() { return QAccessible::queryAccessibleInterface(&view); }

    PlaylistModel model;
    PlaylistView view;
};

// A window with a button, the list below it and a status bar; the button has
// the keyboard, and what the list's search says to a reader is kept.
struct WindowFixture {
    WindowFixture()
        : button(QStringLiteral("+"), &window), view(kRowHeight, &window), statusBar(&window),
          find(
              view, model.rowFinder(), statusBar,
              [this](const QString &text, bool spoken) {
                  statusBar.showMessage(text);
                  if (spoken)
                      said << text;
              },
              [this](const QString &text) { said << text; })
    {
        model.setNames(names({"a.mp3", "b.mp3", "Пісня.mp3", "d.mp3"}));
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&button);
        layout->addWidget(&view);
        layout->addWidget(&statusBar);
        window.resize(200, 10 * kRowHeight + 80);
        window.show();
        window.activateWindow();
        button.setFocus();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window did not become active");
    }

    QWidget window;
    PlaylistModel model;
    QPushButton button;
    PlaylistView view;
    QStatusBar statusBar;
    ListFindKeys find;
    QStringList said;
};

// The events a screen reader would have been sent, as "kind child".
QStringList recordedEvents;

void recordEvent(QAccessibleEvent *event)
{
    const char *kind = nullptr;
    switch (event->type()) {
    case QAccessible::Focus:
        kind = "focus";
        break;
    case QAccessible::Selection:
        kind = "selection";
        break;
    case QAccessible::SelectionAdd:
        kind = "selection-add";
        break;
    case QAccessible::SelectionRemove:
        kind = "selection-remove";
        break;
    case QAccessible::StateChanged:
        if (!static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().checked)
            return;
        kind = "checked";
        break;
    default:
        return;
    }
    if (qobject_cast<PlaylistView *>(event->object()))
        recordedEvents << QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(event->child());
}

} // namespace

class TestPlaylistAccessible : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void listOfNamedRows();
    void selectedRowIsSelectedAndFocused();
    void eventsFollowTheCursor_data();
    void eventsFollowTheCursor();
    void selectionFromAReader();
    void keyboardIntoTheListFocusesTheRow_data();
    void keyboardIntoTheListFocusesTheRow();
    void findSaysTheRow_data();
    void findSaysTheRow();
    void changedRowsAreMadeAnew();
    void missingFileIsSaid();
    void playingRowIsSaid();
    void rowsMadeOnlyWhenAskedFor();
};

void TestPlaylistAccessible::cleanup()
{
    QAccessible::installUpdateHandler(nullptr);
    setAccessibilityActive(false);
    recordedEvents.clear();
}

void TestPlaylistAccessible::listOfNamedRows()
{
    ListFixture fixture;
    QAccessibleInterface *list = fixture.list();
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 4);
    QVERIFY(list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), 4);
    QCOMPARE(list->tableInterface()->columnCount(), 1);
    const QStringList expected{"1. a.mp3", "2. b.mp3", "3. Пісня.mp3", "4. d.mp3"};
    for (int row = 0; row < 4; ++row) {
        QAccessibleInterface *item = list->child(row);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), expected[row]);
        QCOMPARE(item->parent(), list);
        QCOMPARE(list->indexOfChild(item), row);
        QCOMPARE(item->tableCellInterface()->rowIndex(), row);
        QCOMPARE(list->tableInterface()->cellAt(row, 0), item);
    }
    QVERIFY(!list->child(4));
    QVERIFY(!list->child(-1));
    // Row 2 is drawn 26 to 38 pixels down the list.
    QAccessibleInterface *third = list->child(2);
    const QPoint onThird = fixture.view.viewport()->mapToGlobal(QPoint(10, 2 * kRowHeight + 6));
    QCOMPARE(third->rect().top(), fixture.view.viewport()->mapToGlobal(QPoint(0, 26)).y());
    QCOMPARE(third->rect().height(), kRowHeight);
    QCOMPARE(list->childAt(onThird.x(), onThird.y()), third);
}

void TestPlaylistAccessible::selectedRowIsSelectedAndFocused()
{
    ListFixture fixture;
    fixture.view.setCurrentIndex(fixture.model.index(2));
    QAccessibleInterface *list = fixture.list();
    QAccessibleInterface *selected = list->child(2);
    QVERIFY(selected->state().selected);
    QVERIFY(selected->state().focused);
    QVERIFY(selected->state().selectable);
    QVERIFY(!list->child(1)->state().selected);
    QVERIFY(!list->child(1)->state().focused);
    QCOMPARE(list->focusChild(), selected);
    QCOMPARE(list->tableInterface()->selectedRows(), QList<int>{2});
    QCOMPARE(list->tableInterface()->selectedRowCount(), 1);
    QVERIFY(list->tableInterface()->isRowSelected(2));
    QCOMPARE(list->tableInterface()->selectedCells(), QList<QAccessibleInterface *>{selected});

    // Without the keyboard the row stays selected but is not focused.
    fixture.view.clearFocus();
    QVERIFY(selected->state().selected);
    QVERIFY(!selected->state().focused);
    QVERIFY(!list->focusChild());
}

void TestPlaylistAccessible::eventsFollowTheCursor_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("down") << 0 << int(Qt::Key_Down)
                          << QStringList{"selection-remove 0", "selection 1", "focus 1"};
    QTest::newRow("end") << 1 << int(Qt::Key_End)
                         << QStringList{"selection-remove 1", "selection 3", "focus 3"};
    QTest::newRow("up at the top: nothing") << 0 << int(Qt::Key_Up) << QStringList{};
}

void TestPlaylistAccessible::eventsFollowTheCursor()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QStringList, events);
    ListFixture fixture;
    fixture.view.setCurrentIndex(fixture.model.index(start));
    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    QTest::keyClick(&fixture.view, Qt::Key(key));
    QCOMPARE(recordedEvents, events);
}

void TestPlaylistAccessible::selectionFromAReader()
{
    ListFixture fixture;
    QAccessibleInterface *list = fixture.list();
    QVERIFY(list->tableInterface()->selectRow(3));
    QCOMPARE(fixture.view.currentIndex().row(), 3);
    QCOMPARE(fixture.view.selectionModel()->selectedRows().value(0).row(), 3);
    QVERIFY(!list->tableInterface()->selectRow(4));
    // Once a row is selected one stays selected, as with the mouse.
    QVERIFY(!list->tableInterface()->unselectRow(3));
    QVERIFY(fixture.view.selectionModel()->isRowSelected(3, {}));
}

void TestPlaylistAccessible::keyboardIntoTheListFocusesTheRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("focused");
    QTest::newRow("Tab, nothing chosen: row 1") << int(Qt::Key_Tab) << -1 << "focus 0";
    QTest::newRow("Backtab, row 3 chosen") << int(Qt::Key_Backtab) << 2 << "focus 2";
}

// Reached by keyboard, the list hands the focus on to its selected row after
// the window has told the reader the list has it, so the reader says the row.
void TestPlaylistAccessible::keyboardIntoTheListFocusesTheRow()
{
    QFETCH(int, key);
    QFETCH(int, chosen);
    QFETCH(QString, focused);
    WindowFixture fixture;
    if (chosen >= 0)
        fixture.view.setCurrentIndex(fixture.model.index(chosen));
    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    QTest::keyClick(&fixture.button, Qt::Key(key));
    QVERIFY(fixture.view.hasFocus());
    const auto lastFocus = [] {
        const QStringList focus = recordedEvents.filter(QStringLiteral("focus "));
        return focus.isEmpty() ? QString() : focus.last();
    };
    QTRY_COMPARE(lastFocus(), focused);
    QVERIFY(recordedEvents.contains(QStringLiteral("focus -1")));
    QVERIFY(recordedEvents.lastIndexOf(QStringLiteral("focus -1")) <
            recordedEvents.lastIndexOf(focused));
}

void TestPlaylistAccessible::findSaysTheRow_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("found further on: the focus goes there")
        << "п" << 2 << "focus 2" << QStringList{};
    QTest::newRow("found in the selected row: it is said")
        << "a" << 0 << "" << QStringList{"1. a.mp3"};
    QTest::newRow("the same row found again: said once")
        << "a." << 0 << "" << QStringList{"1. a.mp3"};
    QTest::newRow("nothing found: said")
        << "aq" << 0 << "" << QStringList{"1. a.mp3", "Не знайдено: aq"};
    QTest::newRow("nothing found, then more keys: said once")
        << "aqzz" << 0 << "" << QStringList{"1. a.mp3", "Не знайдено: aq"};
}

// A reader hears the row the search selects, or that nothing holds the text;
// the text itself, echoed key by key already, is shown but not said.
void TestPlaylistAccessible::findSaysTheRow()
{
    QFETCH(QString, typed);
    QFETCH(int, selected);
    QFETCH(QString, focused);
    QFETCH(QStringList, said);
    WindowFixture fixture;
    QTest::keyClick(&fixture.button, Qt::Key_Tab);
    QTRY_COMPARE(fixture.view.currentIndex().row(), 0);
    QCoreApplication::processEvents();
    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    const TypeAheadFind &find = fixture.find.find();
    QSignalSpy matched(&find, &TypeAheadFind::matched);
    for (const QChar c : typed) {
        // Each key's answer comes before the next key, as a user typing does.
        const qsizetype answers = matched.size();
        QTest::sendKeyEvent(QTest::KeyAction::Click, &fixture.view, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
        QTRY_VERIFY(matched.size() > answers || find.nothingFound());
    }
    QCOMPARE(fixture.view.currentIndex().row(), selected);
    QCOMPARE(fixture.said, said);
    const QStringList focus = recordedEvents.filter(QStringLiteral("focus "));
    QCOMPARE(focus.isEmpty() ? QString() : focus.last(), focused);
    QVERIFY(fixture.statusBar.currentMessage().endsWith(typed));
}

// An item made for a row before the rows changed names the row's new entry,
// and a reader asking again is given an item of its own.
void TestPlaylistAccessible::changedRowsAreMadeAnew()
{
    ListFixture fixture;
    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    QAccessibleInterface *list = fixture.list();
    const QAccessible::Id last = QAccessible::uniqueId(list->child(3));
    const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
    fixture.model.setNames(names({"x.mp3", "y.mp3"}));
    QCOMPARE(list->childCount(), 2);
    QVERIFY(!list->child(3));
    QVERIFY(!QAccessible::accessibleInterface(last));
    QVERIFY(!QAccessible::accessibleInterface(first));
    QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("1. x.mp3"));

    fixture.model.appendNames({"z.mp3"});
    QCOMPARE(list->childCount(), 3);
    QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("3. z.mp3"));

    // A reader is told the override that the row shows, not a name it would turn around.
    fixture.model.appendNames({"\xe2\x80\xaegnp.mp3"});
    QCOMPARE(list->child(3)->text(QAccessible::Name), QStringLiteral("4. ⟨U+202E⟩gnp.mp3"));
}

void TestPlaylistAccessible::missingFileIsSaid()
{
    ListFixture fixture;
    fixture.model.setFileMissing(1, true);
    QAccessibleInterface *list = fixture.list();
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("2. b.mp3"));
    QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("Файл відсутній"));
    QCOMPARE(list->child(0)->text(QAccessible::Description), QString());
}

// The bold row is checked, as a view shows its checked item, and described as
// playing; the others are neither.
void TestPlaylistAccessible::playingRowIsSaid()
{
    ListFixture fixture;
    fixture.model.setPlayingRow(2);
    fixture.model.setFileMissing(2, true);
    QAccessibleInterface *list = fixture.list();
    QVERIFY(list->child(2)->state().checked);
    QCOMPARE(list->child(2)->text(QAccessible::Description),
             QStringLiteral("Відтворюється, Файл відсутній"));
    QVERIFY(!list->child(1)->state().checked);
    QCOMPARE(list->child(1)->text(QAccessible::Description), QString());
    fixture.model.setPlayingRow(1);
    QVERIFY(!list->child(2)->state().checked);
    QVERIFY(list->child(1)->state().checked);
    QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("Відтворюється"));

    // A reader is told of both rows whose state changed.
    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    fixture.model.setPlayingRow(3);
    QCOMPARE(recordedEvents, (QStringList{"checked 1", "checked 3"}));
    fixture.model.setPlayingRow(-1);
    QCOMPARE(recordedEvents.last(), QStringLiteral("checked 3"));
}

// Asking for the count and for the last of 30,000,000 rows reads that one row
// and makes one item; the rows scrolled past are never made.
void TestPlaylistAccessible::rowsMadeOnlyWhenAskedFor()
{
    CountingModel huge(30000000);
    ListFixture fixture(&huge);
    auto *list = static_cast<PlaylistViewAccessible *>(fixture.list());
    QCOMPARE(list->childCount(), 30000000);
    QCOMPARE(list->itemsMade(), 0);
    huge.asked.clear();
    QAccessibleInterface *last = list->child(29999999);
    QCOMPARE(last->text(QAccessible::Name), QStringLiteral("row 29999999"));
    QCOMPARE(huge.asked, QSet<int>{29999999});
    QCOMPARE(list->itemsMade(), 1);
    QVERIFY(last->state().offscreen);

    QAccessible::installUpdateHandler(recordEvent);
    setAccessibilityActive(true);
    fixture.view.setCurrentIndex(huge.index(15000000));
    QTest::keyClick(&fixture.view, Qt::Key_Down);
    QCOMPARE(recordedEvents.last(), QStringLiteral("focus 15000001"));
    QVERIFY(list->itemsMade() <= 4);
}

QTEST_MAIN(TestPlaylistAccessible)
#include "tst_playlistaccessible.moc"
