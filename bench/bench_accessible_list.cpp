// What a screen reader costs on a list of <rows> rows (30,000,000 unless told):
// the memory and time of asking for the row count and the last row, of moving
// the cursor down 100,000 rows with the events each move sends, and of reading
// 1,000,000 rows one after another as a reader walking the list would.
//   bench_accessible_list [rows]
#include "app/playlistview.h"
#include "app/playlistviewaccessible.h"
#include "benchsupport.h"

#include <private/qguiapplication_p.h>
#include <QAbstractListModel>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// Rows named "<n>. Track <n>.mp3", made when asked for: the model itself holds nothing.
class NumberedRows : public QAbstractListModel {
public:
    explicit NumberedRows(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1. Track %1.mp3").arg(index.row() + 1);
    }

private:
    int m_rows;
};

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * 4;
}

int eventsSent = 0;

void countEvent(QAccessibleEvent *event)
{
    if (event->accessibleInterface())
        ++eventsSent;
}

double msSince(QElapsedTimer &timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 30000000;
    NumberedRows model(rows);
    PlaylistView view(13);
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.resize(385, 329);
    view.show();
    view.setFocus();
    QCoreApplication::processEvents();
    view.setCurrentIndex(model.index(0, 0));
    const long before = residentKiB();

    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(countEvent);
    QElapsedTimer timer;
    timer.start();
    auto *list =
        static_cast<PlaylistViewAccessible *>(QAccessible::queryAccessibleInterface(&view));
    const int count = list->childCount();
    const QString last = list->child(rows - 1)->text(QAccessible::Name);
    std::printf("%d rows: count %d and last row \"%s\" in %.3f ms, %lld items, +%ld KiB\n", rows,
                count, qPrintable(last), msSince(timer), qlonglong(list->itemsMade()),
                residentKiB() - before);

    constexpr int kMoves = 100000;
    for (int i = 0; i < kMoves; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &down);
    }
    const double movesMs = msSince(timer);
    std::printf("%d cursor moves: %.1f us each, %d events, %lld items, +%ld KiB\n", kMoves,
                movesMs * 1000 / kMoves, eventsSent, qlonglong(list->itemsMade()),
                residentKiB() - before);

    constexpr int kRead = 1000000;
    qsizetype nameChars = 0;
    for (int row = 0; row < kRead; ++row)
        nameChars += list->child(row)->text(QAccessible::Name).size();
    const double readMs = msSince(timer);
    std::printf("%d rows read by name (%lld chars): %.2f us each, %lld items kept, +%ld KiB, "
                "peak RSS %ld KiB\n",
                kRead, qlonglong(nameChars), readMs * 1000 / kRead, qlonglong(list->itemsMade()),
                residentKiB() - before, peakRssKiB());
    QAccessible::installUpdateHandler(nullptr);
    return 0;
}
