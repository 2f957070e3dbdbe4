// How a row looks beside the others: a missing file's row in a grey that reads
// well on the list's sky blue and in italics, the playing entry's row in bold,
// the text of both unchanged.
#include "playlist/playlistmodel.h"
#include "windowfixture.h"

#include <cmath>
#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks the font and colour that PlaylistModel gives its rows, first on a bare model, then with
// the window driving it. A plain row gives no font or colour of its own; a missing file adds grey
// and italics, playing adds bold, and the two combine. The playing row is held as an index, -1 for
// none, so it has to move when entries above it are deleted and be dropped when the rows are
// replaced.
NameList threeNames()
{
    NameList names;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        names.append(QByteArray(name));
    return names;
}

double linear(int channel)
{
    const double c = channel / 255.0;
    // Undoes the sRGB curve, which is a straight line near black and a power above it: channel 10
    // is 0.039 and gives about 0.003 by the division, channel 11 is 0.043 and already takes the
    // power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) +
           0.0722 * linear(color.blue());
}

// The contrast ratio of two colours as the web's accessibility guidelines define it.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QFont fontOf(const PlaylistModel &model, int row)
{
    // A row without a font of its own yields a default QFont here, so the tests for a plain row
    // look at the variant's validity instead.
    return model.data(model.index(row), Qt::FontRole).value<QFont>();
}

} // namespace

class TestRowStyle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingRowReadsOnSkyBlue();
    void playingRowInBold();
    void playingRowForgottenWithTheRows();
    void windowBoldsThePlayingEntry();
};

void TestRowStyle::missingRowReadsOnSkyBlue()
{
    PlaylistModel model;
    model.setNames(threeNames());
    model.setFileMissing(1, true);
    const QColor grey = model.data(model.index(1), Qt::ForegroundRole).value<QColor>();
    QVERIFY(grey.isValid());
    // The blue's luminance is about 0.566, so the grey's may be at most 0.616 / 4.5 - 0.05, about
    // 0.087.
    QVERIFY(contrast(grey, QColor(166, 202, 240)) >= 4.5);
    QVERIFY(fontOf(model, 1).italic());
    QVERIFY(!fontOf(model, 1).bold());
    QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("2. b.mp3"));
    QVERIFY(!model.data(model.index(0), Qt::FontRole).isValid());
    QVERIFY(!model.data(model.index(0), Qt::ForegroundRole).isValid());
}

void TestRowStyle::playingRowInBold()
{
    PlaylistModel model;
    // Watches the model from here on and turns a broken model rule or a wrong signal into a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setNames(threeNames());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setPlayingRow(2);
    QCOMPARE(model.playingRow(), 2);
    QVERIFY(fontOf(model, 2).bold());
    QVERIFY(!fontOf(model, 2).italic());
    QCOMPARE(model.data(model.index(2)).toString(), QStringLiteral("3. c.mp3"));
    QVERIFY(!model.data(model.index(1), Qt::FontRole).isValid());
    // One signal only: the playing row was -1 before, so there was no old row to repaint.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 2);

    // Moving on repaints the row left and the row reached.
    model.setPlayingRow(0);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed[1][0].toModelIndex().row(), 2);
    QCOMPARE(changed[2][0].toModelIndex().row(), 0);
    QVERIFY(!model.data(model.index(2), Qt::FontRole).isValid());

    model.setFileMissing(0, true);
    QVERIFY(fontOf(model, 0).bold());
    QVERIFY(fontOf(model, 0).italic());

    // Rows run from 0 to 2, so 3 is just past the end and must count as no row.
    model.setPlayingRow(3);
    QCOMPARE(model.playingRow(), -1);
}

void TestRowStyle::playingRowForgottenWithTheRows()
{
    PlaylistModel model;
    model.setNames(threeNames());
    model.setPlayingRow(1);
    // Even the same names again drop the playing row; it is not matched to the new rows by name.
    model.setNames(threeNames());
    QCOMPARE(model.playingRow(), -1);
    QVERIFY(!model.data(model.index(1), Qt::FontRole).isValid());
}

// The bold row follows the entry playing through deletions and selection
// moves, and goes once nothing plays.
void TestRowStyle::windowBoldsThePlayingEntry()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(5));
    TForm1 &window = *fixture.window;
    const PlaylistModel &model = window.playlistModel();
    window.selectRow(2);
    window.playClick();
    QCOMPARE(model.playingRow(), 2);
    QVERIFY(fontOf(model, 2).bold());
    // Moving the selection must leave the bold row with the entry that plays.
    window.selectRow(4);
    QCOMPARE(model.playingRow(), 2);

    window.selectRow(0);
    window.ListBox1KeyDown(Qt::Key_Delete);
    // The playing 3.mp3 stood at row 2; with row 0 gone it is at row 1 and its number drops to 2.
    QCOMPARE(fixture.rows().value(1), QStringLiteral("2. 3.mp3"));
    QCOMPARE(model.playingRow(), 1);
    QVERIFY(fontOf(model, 1).bold());

    // Row 3 is below the playing one, so deleting it must not shift the index.
    window.selectRow(3);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QCOMPARE(model.playingRow(), 1);

    // Now the playing entry itself is deleted, and no neighbour may inherit the bold.
    window.selectRow(1);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QCOMPARE(model.playingRow(), -1);

    window.selectRow(0);
    window.playClick();
    QCOMPARE(model.playingRow(), 0);
    window.stopClick();
    QCOMPARE(model.playingRow(), -1);
}

QTEST_MAIN(TestRowStyle)
#include "tst_rowstyle.moc"
