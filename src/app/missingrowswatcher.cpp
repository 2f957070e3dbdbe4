#include "app/missingrowswatcher.h"

#include "app/playlistview.h"
#include "playlist/missingfilecheck.h"
#include "playlist/playlistmodel.h"

#include <algorithm>
#include <QScrollBar>
#include <QTimer>

namespace {

// A scroll is looked at once it pauses this long: paging through a long list
// reads no paths on the way.
constexpr int kSettleMs = 40;
// Files come and go while a list is shown.
constexpr int kRecheckMs = 5000;

} // namespace

MissingRowsWatcher::MissingRowsWatcher(PlaylistView &view, PlaylistModel &model,
                                       PathOfRow pathOfRow, QObject *parent)
    : QObject(parent), m_view(view), m_model(model), m_pathOfRow(std::move(pathOfRow)),
      m_settle(new QTimer(this)), m_recheck(new QTimer(this)), m_check(new MissingFileCheck(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &MissingRowsWatcher::checkShownRows);
    m_recheck->setInterval(kRecheckMs);
    connect(m_recheck, &QTimer::timeout, this, &MissingRowsWatcher::schedule);
    m_recheck->start();

    connect(m_view.verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MissingRowsWatcher::schedule);
    connect(m_view.verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MissingRowsWatcher::schedule);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &MissingRowsWatcher::schedule);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &MissingRowsWatcher::schedule);
    connect(m_check, &MissingFileCheck::checked, this, &MissingRowsWatcher::apply);
    schedule();
}

MissingRowsWatcher::~MissingRowsWatcher() = default;

void MissingRowsWatcher::schedule()
{
    // Any answer still on its way is about rows that may no longer be shown.
    ++m_generation;
    m_settle->start();
}

void MissingRowsWatcher::checkShownRows()
{
    if (!m_view.isVisible())
        return;
    const int first = m_view.topRow();
    const int last =
        std::min(m_model.rowCount() - 1, first + m_view.viewport()->height() / m_view.rowHeight());
    QList<MissingFileCheck::RowPath> rows;
    for (int row = first; row <= last; ++row) {
        try {
            rows.append({row, m_pathOfRow(row)});
        } catch (...) {
            // A playlist that cannot be read now is reported by the next command on it.
        }
    }
    if (!rows.isEmpty())
        m_check->check(m_generation, std::move(rows));
}

void MissingRowsWatcher::apply(quint64 generation, const QList<int> &missingRows,
                               const QList<int> &presentRows)
{
    if (generation != m_generation)
        return;
    for (const int row : missingRows)
        m_model.setFileMissing(row, true);
    for (const int row : presentRows)
        m_model.setFileMissing(row, false);
}
