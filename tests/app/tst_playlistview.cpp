// The playlist's list view: rows of one height found by arithmetic, so that a
// list of tens of millions of rows is as cheap to show and change as a short one.
#include "app/playlistview.h"
#include "countingmodel.h"
#include "playlist/playlistmodel.h"

#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// In pixels. Every position in these tests is worked out from it, so row n of a page covers the
// pixels from 13n to 13n + 12.
constexpr int kRowHeight = 13;

// A view of 10 whole rows (and a part of an eleventh) on `rows` rows.
struct ViewFixture {
    explicit ViewFixture(int rows) : model(rows), view(kRowHeight)
    {
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        // Without a frame the viewport has the full height of 10 * 13 + 5 = 135 pixels: ten whole
        // rows and five pixels of the next. A frame would take its width from the rows and upset
        // the page size the tests count on.
        view.setFrameShape(QFrame::NoFrame);
        view.resize(200, 10 * kRowHeight + 5);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the view was not exposed");
    }
    // Declared before the view, so it is built first and destroyed last, and the view never refers
    // to a model that is gone.
    CountingModel model;
    PlaylistView view;
};

// Keeps the text the default drawing of each row would show, as it cuts it.
class ShownTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The option passed in is const and has no text yet; initStyleOption() fills the copy with
        // the row's text and font, as the default painting does for itself.
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        // The text's room: the row less the style's margin of a few pixels each side.
        const int room = shown.rect.width() - 8;
        // A row painted again overwrites its entry, so the text of the latest painting is kept.
        texts[index.row()] = shown.fontMetrics.elidedText(shown.text, shown.textElideMode, room);
        QStyledItemDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const. Rows that were never painted have no entry, and value()
    // gives an empty string for them.
    mutable QHash<int, QString> texts;
};

} // namespace

// Each slot ending in _data fills the table for the test of the same name, which then runs once
// for each row of it with a fresh view.
class TestPlaylistView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scrollTo_data();
    void scrollTo();
    void keys_data();
    void keys();
    void pointsAndRows();
    void paintsOnlyWhatIsShown();
    void hugeListChangesKeepTheRowsRight();
    void selectionStays_data();
    void selectionStays();
    void longNameCutInTheMiddle();
};

void TestPlaylistView::scrollTo_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("startTop");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("top");

    // With ten rows to a page, row 30 is at the bottom when the top row is 30 - 9 = 21, and row 40
    // is centred at 40 - 10 / 2 = 35. The last page of 100 rows starts at 90, which caps the
    // request for row 99 at the top. Four rows fit on one page, so the top stays 0.
    const int ensure = QAbstractItemView::EnsureVisible;
    QTest::newRow("visible row stays") << 100 << 0 << 5 << ensure << 0;
    QTest::newRow("below the page: row at the bottom") << 100 << 0 << 30 << ensure << 21;
    QTest::newRow("above the page: row at the top") << 100 << 50 << 20 << ensure << 20;
    QTest::newRow("at top") << 100 << 0 << 40 << int(QAbstractItemView::PositionAtTop) << 40;
    QTest::newRow("at centre") << 100 << 0 << 40 << int(QAbstractItemView::PositionAtCenter) << 35;
    QTest::newRow("at top, clamped to the last page")
        << 100 << 0 << 99 << int(QAbstractItemView::PositionAtTop) << 90;
    QTest::newRow("short list never scrolls") << 4 << 0 << 3 << ensure << 0;
    QTest::newRow("30,000,000 rows: last") << 30000000 << 0 << 29999999 << ensure << 29999990;
}

void TestPlaylistView::scrollTo()
{
    QFETCH(int, rows);
    QFETCH(int, startTop);
    QFETCH(int, row);
    QFETCH(int, hint);
    QFETCH(int, top);
    ViewFixture fixture(rows);
    // The scroll bar counts in rows, not pixels, so startTop is the row at the top.
    fixture.view.verticalScrollBar()->setValue(startTop);
    const QModelIndex index = fixture.model.index(row);
    fixture.view.scrollTo(index, QAbstractItemView::ScrollHint(hint));
    QCOMPARE(fixture.view.topRow(), top);
    // For row 30 under top row 21 this is (30 - 21) * 13 = 117. The check after it goes the other
    // way, from the point back to the row, so both calculations have to agree.
    QCOMPARE(fixture.view.visualRect(index).top(), (row - top) * kRowHeight);
    QCOMPARE(fixture.view.indexAt(fixture.view.visualRect(index).center()), index);
}

// A page is ten rows: Page Down leads from 5 to 15, while Page Up from 5 would pass the start and
// stops at 0. Up on the first row and Down on the last stay where they are and do not wrap round.
void TestPlaylistView::keys_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");

    QTest::newRow("down") << 100 << 5 << int(Qt::Key_Down) << 6;
    QTest::newRow("up") << 100 << 5 << int(Qt::Key_Up) << 4;
    QTest::newRow("up at the first row") << 100 << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down at the last row") << 100 << 99 << int(Qt::Key_Down) << 99;
    QTest::newRow("page down") << 100 << 5 << int(Qt::Key_PageDown) << 15;
    QTest::newRow("page up near the top") << 100 << 5 << int(Qt::Key_PageUp) << 0;
    QTest::newRow("end") << 30000000 << 5 << int(Qt::Key_End) << 29999999;
    QTest::newRow("home") << 30000000 << 29999999 << int(Qt::Key_Home) << 0;
}

void TestPlaylistView::keys()
{
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(int, key);
    QFETCH(int, selected);
    ViewFixture fixture(rows);
    fixture.view.setCurrentIndex(fixture.model.index(current));
    QTest::keyClick(&fixture.view, Qt::Key(key));
    QCOMPARE(fixture.view.currentIndex().row(), selected);
    // The selection must move along with the current row. With nothing selected, value(0) gives an
    // invalid index whose row is -1, so the comparison fails cleanly.
    QCOMPARE(fixture.view.selectionModel()->selectedRows().value(0).row(), selected);
    // The row reached must be scrolled fully into the viewport; a partly shown eleventh row would
    // not do.
    const QRect shown = fixture.view.visualRect(fixture.view.currentIndex());
    QVERIFY(fixture.view.viewport()->rect().contains(shown));
}

void TestPlaylistView::pointsAndRows()
{
    ViewFixture fixture(3);
    PlaylistView &view = fixture.view;
    QCOMPARE(view.indexAt({5, 0}).row(), 0);
    QCOMPARE(view.indexAt({5, kRowHeight - 1}).row(), 0);
    // The bottom edge of a row belongs to the next one: y = 12 is still row 0 and y = 13 is row 1.
    // Three rows therefore end before y = 39.
    QCOMPARE(view.indexAt({5, kRowHeight}).row(), 1);
    QVERIFY(!view.indexAt({5, 3 * kRowHeight}).isValid()); // below the last row
    QVERIFY(!view.indexAt({-1, 5}).isValid());
    // Points above the rows need a check of their own, since integer division turns -1 / 13 into
    // 0, which would name the first row.
    QVERIFY(!view.indexAt({5, -1}).isValid());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, {20, kRowHeight + 3});
    QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), 1);
}

// Showing a page asks for the rows on it, not for the list.
void TestPlaylistView::paintsOnlyWhatIsShown()
{
    ViewFixture fixture(30000000);
    fixture.view.scrollTo(fixture.model.index(15000000), QAbstractItemView::PositionAtTop);
    // Scrolling may have asked for rows as well; clearing the record leaves what the painting asks
    // for.
    fixture.model.asked.clear();
    // repaint() paints before it returns, whereas update() would leave it to the event loop.
    fixture.view.viewport()->repaint();
    // With no rows asked for, the loop below would pass without checking anything.
    QVERIFY(!fixture.model.asked.isEmpty());
    // Eleven rows are allowed, 15000000 to 15000010: ten whole ones and the one cut off at the
    // bottom.
    for (const int row : std::as_const(fixture.model.asked))
        QVERIFY2(row >= 15000000 && row <= 15000010, qPrintable(QString::number(row)));
}

void TestPlaylistView::hugeListChangesKeepTheRowsRight()
{
    ViewFixture fixture(30000000);
    PlaylistView &view = fixture.view;
    view.setCurrentIndex(fixture.model.index(20000000));
    // Making a row current scrolls just far enough to show it, here as the last of ten rows.
    QCOMPARE(view.topRow(), 20000000 - 9);

    // Removing the first row moves all others up by one, and the current index must follow its
    // entry to 19999999.
    fixture.model.removeRow(0);
    // Gives the view a chance to do what it has put off to the event loop before its scroll range
    // is read.
    QCoreApplication::processEvents();
    QCOMPARE(view.currentIndex().row(), 19999999);
    QCOMPARE(view.verticalScrollBar()->maximum(), 30000000 - 1 - 10); // 10 rows per page

    fixture.model.appendRows(1000);
    QCoreApplication::processEvents();
    // One row removed and 1000 added make 30000999 rows, so the last is 30000998 and the last page
    // starts nine rows before it.
    const int last = 30000000 - 1 + 1000 - 1;
    QCOMPARE(view.verticalScrollBar()->maximum(), last - 9);
    view.scrollTo(fixture.model.index(last));
    QCOMPARE(view.indexAt({5, 9 * kRowHeight + 1}).row(), last);
}

// Once a row is selected, one stays selected: stray clicks never leave the
// list without a current entry.
void TestPlaylistView::selectionStays_data()
{
    // The action is read by selectionStays(): the words choose the kind of click, and the last
    // character is the row, so rows have one digit.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("selected");
    QTest::newRow("click below the rows") << "click below" << 1;
    QTest::newRow("Ctrl+click on the selected row") << "ctrl-click 1" << 1;
    QTest::newRow("Ctrl+click on another row") << "ctrl-click 2" << 2;
    QTest::newRow("click on another row") << "click 0" << 0;
    QTest::newRow("Ctrl+Space on the selected row") << "ctrl-space" << 1;
}

void TestPlaylistView::selectionStays()
{
    QFETCH(QString, action);
    QFETCH(int, selected);
    ViewFixture fixture(3);
    PlaylistView &view = fixture.view;
    // Every case starts with row 1 selected; the expected rows in the table are meant against
    // that.
    view.setCurrentIndex(fixture.model.index(1));
    const auto rowCentre = [&](int row) {
        return view.visualRect(fixture.model.index(row)).center();
    };
    QWidget *area = view.viewport();
    // Must be tested before the plain "click", which is a prefix of it. The point at y = 65 lies
    // below the three rows, which end at 39, but still inside the viewport.
    if (action == "click below")
        QTest::mouseClick(area, Qt::LeftButton, {}, {20, 5 * kRowHeight});
    else if (action.startsWith("ctrl-click"))
        QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(action.right(1).toInt()));
    else if (action.startsWith("click"))
        QTest::mouseClick(area, Qt::LeftButton, {}, rowCentre(action.right(1).toInt()));
    else
        QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().row(), selected);
}

// The number and the extension stay; the middle of the name goes.
void TestPlaylistView::longNameCutInTheMiddle()
{
    PlaylistModel model;
    NameList names;
    // Eleven short names put the long one in row 11, shown with the number 12, so the number in
    // front has two digits.
    for (int i = 1; i <= 11; ++i)
        names.append("short.mp3");
    names.append("07 A very long name of a song that goes on and on past the row, the name.flac");
    model.setNames(std::move(names));
    PlaylistView view(kRowHeight);
    ShownTextDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    // High enough for all twelve rows to be painted; the delegate knows the text of painted rows
    // only. The width of 300 is what forces the long name to be cut.
    view.resize(300, 13 * kRowHeight + 5);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
    const QString shown = delegate.texts.value(11);
    QVERIFY2(shown.startsWith(QStringLiteral("12. 07 A very")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("the name.flac")), qPrintable(shown));
    // The character is the ellipsis that elidedText() puts in place of what it cuts. Together with
    // the two checks above, it shows that the cut is in the middle.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // A name that fits is shown whole.
    QCOMPARE(delegate.texts.value(0), QStringLiteral("1. short.mp3"));
}

QTEST_MAIN(TestPlaylistView)
#include "tst_playlistview.moc"
