#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <QObject>

class MissingFileCheck;
class PlaylistModel;
class PlaylistView;
class QTimer;

// Keeps the rows on screen greyed when their file no longer exists. Once the
// list has scrolled or changed (and every few seconds while it is shown), the
// paths of the rows shown are read and checked on a worker; its answer marks
// the rows in the model. Rows off screen are never asked about, so a list of
// millions of rows scrolls as fast as a short one.
class MissingRowsWatcher : public QObject {
    Q_OBJECT

public:
    // The path of a row, read from the playlist; may raise, and the row is then skipped.
    using PathOfRow = std::function<QByteArray(int row)>;

    MissingRowsWatcher(PlaylistView &view, PlaylistModel &model, PathOfRow pathOfRow,
                       QObject *parent = nullptr);
    ~MissingRowsWatcher() override;

private:
    void schedule();
    void checkShownRows();
    void apply(quint64 generation, const QList<int> &missingRows, const QList<int> &presentRows);

    PlaylistView &m_view;
    PlaylistModel &m_model;
    PathOfRow m_pathOfRow;
    QTimer *m_settle;
    QTimer *m_recheck;
    MissingFileCheck *m_check;
    quint64 m_generation = 0;
};
