// Rows whose file is gone are greyed: only the rows on screen are looked at,
// on a worker, and the row text stays as it is.
#include "app/missingrowswatcher.h"
#include "app/playlistview.h"
#include "playlist/playlistmodel.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

NameList namesOf(int count)
{
    NameList names;
    for (int i = 0; i < count; ++i)
        names.append(QByteArray::number(i) + ".mp3");
    return names;
}

// A list of `count` rows, row i naming "<dir>/<i>.mp3", shown ten rows to a page.
struct ListFixture {
    explicit ListFixture(int count) : view(PlaylistModel::rowHeight)
    {
        model.setNames(namesOf(count));
        view.setModel(&model);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(200, 10 * PlaylistModel::rowHeight);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the list was not exposed");
    }
    QByteArray pathOf(int row) const
    {
        return QFile::encodeName(dir.filePath(QStringLiteral("%1.mp3").arg(row)));
    }
    void createFiles(int count) const
    {
        for (int row = 0; row < count; ++row) {
            QFile file(QFile::decodeName(pathOf(row)));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create a file");
        }
    }
    MissingRowsWatcher::PathOfRow countingPaths()
    {
        return [this](int row) {
            asked.insert(row);
            return pathOf(row);
        };
    }

    QTemporaryDir dir;
    PlaylistModel model;
    PlaylistView view;
    QSet<int> asked;
};

QSet<int> rowsFrom(int first, int count)
{
    QSet<int> rows;
    for (int row = first; row < first + count; ++row)
        rows.insert(row);
    return rows;
}

} // namespace

class TestMissingRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelGreysMissingRows();
    void onlyRowsOnScreenAreChecked();
    void pagingReadsNoPathsOnTheWay();
};

void TestMissingRows::modelGreysMissingRows()
{
    PlaylistModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setNames(namesOf(3));
    const QModelIndex second = model.index(1);
    QVERIFY(!model.data(second, Qt::ForegroundRole).isValid());

    model.setFileMissing(1, true);
    QCOMPARE(model.data(second, Qt::ForegroundRole).value<QColor>(),
             PlaylistModel::missingFileColor());
    QCOMPARE(model.data(second).toString(), QStringLiteral("2. 1.mp3"));
    QVERIFY(!model.data(model.index(0), Qt::ForegroundRole).isValid());

    model.setFileMissing(1, false);
    QVERIFY(!model.data(second, Qt::ForegroundRole).isValid());
    model.setFileMissing(2, true);
    model.setNames(namesOf(3)); // a new list: nothing is known about it yet
    QVERIFY(!model.isFileMissing(2));
}

void TestMissingRows::onlyRowsOnScreenAreChecked()
{
    ListFixture list(100);
    list.createFiles(100);
    for (const int gone : {3, 7, 55})
        QVERIFY(QFile::remove(QFile::decodeName(list.pathOf(gone))));
    const MissingRowsWatcher watcher(list.view, list.model, list.countingPaths());

    QTRY_VERIFY(list.model.isFileMissing(3));
    QVERIFY(list.model.isFileMissing(7));
    QVERIFY(!list.model.isFileMissing(4));
    QVERIFY(!list.model.isFileMissing(55)); // off screen: not looked at
    QVERIFY(list.asked.subtract(rowsFrom(0, 11)).isEmpty());

    list.asked.clear();
    list.view.scrollTo(list.model.index(50), QAbstractItemView::PositionAtTop);
    QTRY_VERIFY(list.model.isFileMissing(55));
    QVERIFY(list.asked.subtract(rowsFrom(50, 11)).isEmpty());

    // A file that comes back is drawn as the others once it is looked at again.
    QFile restored(QFile::decodeName(list.pathOf(55)));
    QVERIFY(restored.open(QIODevice::WriteOnly));
    restored.close();
    list.view.scrollTo(list.model.index(51), QAbstractItemView::PositionAtTop);
    list.view.scrollTo(list.model.index(50), QAbstractItemView::PositionAtTop);
    QTRY_VERIFY(!list.model.isFileMissing(55));
}

// Paging through a long list asks for the paths of the page it stops on only.
void TestMissingRows::pagingReadsNoPathsOnTheWay()
{
    ListFixture list(1000000);
    const MissingRowsWatcher watcher(list.view, list.model, list.countingPaths());
    QTRY_VERIFY(!list.asked.isEmpty());
    list.asked.clear();
    list.view.setCurrentIndex(list.model.index(0));
    for (int page = 0; page < 200; ++page)
        QTest::keyClick(&list.view, Qt::Key_PageDown);
    const int top = list.view.topRow();
    QVERIFY(top > 1000);
    QTRY_VERIFY(!list.asked.isEmpty());
    QVERIFY2(list.asked.subtract(rowsFrom(top, 11)).isEmpty(),
             qPrintable(QString::number(list.asked.size())));
}

QTEST_MAIN(TestMissingRows)
#include "tst_missingrows.moc"
