// The list edits on a window of the test's own: the rows, the selection and
// the entries in play as a deletion leaves them, with no main window.

#include "recordingdialogs.h"

#include "app/conversationgate.h"
#include "app/playlistedits.h"
#include "app/playlistwindow.h"
#include "playlist/playlistfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// A window that keeps its rows as a list of names and records its messages.
class ListWindow : public PlaylistWindow {
public:
    // The playlist is kept by reference and must outlive the window; the home path is copied.
    explicit ListWindow(PlaylistFile &playlist, const QByteArray &home)
        : m_playlist(playlist), m_home(home)
    {}

    QWidget &widget() override { return m_widget; }
    const QString &applicationTitle() const override { return m_title; }
    const QByteArray &homeDir() const override { return m_home; }
    void showMessage(const QString &text, const QString &) override { messages.append(text); }
    void showStatus(const QString &text, int, bool) override { statuses.append(text); }
    int32_t fileCount() const override { return int32_t(rows.size()); }
    bool isListBusy() const override { return false; }
    bool isFileHeld() const override { return false; }
    void fileReleased() override {}
    bool reloadChangedPlaylist() override { return false; }
    void linesAppended(const FileSignature &) override {}
    void tidyCountsChanged() override {}
    void lockListButton(ListButton, bool) override {}
    QByteArray BrowseForFolder(const QString &) override { return {}; }
    std::optional<QByteArray> fileInPlay() const override { return std::nullopt; }
    void LoadPlaylist() override { showRewrittenRows(m_playlist.load().names); }
    // Loads and answers within the call. The callback runs after the rows are replaced, so a
    // selection or rows in play that it sets are not wiped by the reset in showRewrittenRows.
    void loadPlaylistThen(const QList<PlaylistFile::Lookup> &lookups,
                          std::function<void(const QList<qsizetype> &)> shown) override
    {
        PlaylistFile::Loaded loaded = m_playlist.load(lookups);
        showRewrittenRows(std::move(loaded.names));
        shown(loaded.foundLines);
    }
    // Adds at the end, so the existing row numbers, the selection and the rows in play stay valid.
    void appendRows(const QList<QByteArray> &names) override
    {
        for (const QByteArray &name : names)
            rows.append(QString::fromUtf8(name));
    }
    void showRewrittenRows(NameList names) override
    {
        rows.clear();
        for (qsizetype i = 0; i < names.size(); ++i)
            rows.append(QString::fromUtf8(names.at(i)));
        // Old row numbers mean nothing in the new rows, so both are dropped. Code that rewrites
        // the rows has to set them again afterwards.
        selected = -1;
        inPlay = {};
    }
    void clearRows() override { showRewrittenRows({}); }
    void setCountLabel() override {}
    int selectedRow() const override { return selected; }
    void selectRow(int row) override { selected = row; }
    void rememberSelectedEntry() override {}
    RowsInPlay rowsInPlay() const override { return inPlay; }
    void setRowsInPlay(RowsInPlay rows) override { inPlay = rows; }

    QStringList rows;
    int selected = -1;
    RowsInPlay inPlay;
    QStringList messages;
    QStringList statuses;

private:
    // The same object that the edits under test work on, so a reload here sees their changes.
    PlaylistFile &m_playlist;
    QByteArray m_home;
    QString m_title = QStringLiteral("test");
    QWidget m_widget;
};

} // namespace

class TestPlaylistEdits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deletionLeavesTheRowsInPlace_data();
    void deletionLeavesTheRowsInPlace();
};

// Each case starts from the rows a, b, c, d, numbered from 0, and deletes the selected one. In the
// expected columns -1 means that no row holds that entry any more.
void TestPlaylistEdits::deletionLeavesTheRowsInPlace_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<int>("playingAfter");
    QTest::addColumn<int>("queuedAfter");
    // Deleting a moves everything up by one: playing goes from 2 to 1 and queued from 3 to 2. The
    // selection stays at 0, which is now b.
    QTest::newRow("above the playing entry")
        << 0 << 2 << 3 << QStringList{"b", "c", "d"} << 0 << 1 << 2;
    // The playing row is gone, so it becomes -1, while queued still moves from 3 to 2. Row 2 stays
    // selected and is now d.
    QTest::newRow("the playing entry itself")
        << 2 << 2 << 3 << QStringList{"a", "b", "d"} << 2 << -1 << 2;
    // Row 3 was the last, so the selection falls back to 2, the new last row. Rows 0 and 1 lie
    // above the deletion and keep their numbers.
    QTest::newRow("below the entries in play")
        << 3 << 0 << 1 << QStringList{"a", "b", "c"} << 2 << 0 << 1;
    // Only the queued row is lost; playing at 0 lies above it and does not move.
    QTest::newRow("the queued entry") << 1 << 0 << 1 << QStringList{"a", "c", "d"} << 1 << 0 << -1;
}

void TestPlaylistEdits::deletionLeavesTheRowsInPlace()
{
    QFETCH(int, selected);
    QFETCH(int, playing);
    QFETCH(int, queued);
    QFETCH(QStringList, rows);
    QFETCH(int, selectedAfter);
    QFETCH(int, playingAfter);
    QFETCH(int, queuedAfter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray home = QFile::encodeName(dir.path());
    PlaylistFile playlist(home);
    playlist.load();
    // The entries are full paths, but the rows are expected to show just a to d. No such files are
    // made on disk.
    playlist.append({home + "/a", home + "/b", home + "/c", home + "/d"});
    ListWindow window(playlist, home);
    RecordingDialogs dialogs;
    ConversationGate conversations(dialogs);
    PlaylistEdits edits(window, playlist, conversations);
    // Loading comes first because it resets the selection and the rows in play; set earlier, they
    // would be lost.
    window.LoadPlaylist();
    window.selectRow(selected);
    window.setRowsInPlay({playing, queued});

    edits.removeSelected();

    QCOMPARE(window.rows, rows);
    QCOMPARE(window.selected, selectedAfter);
    QCOMPARE(window.inPlay.playing, playingAfter);
    QCOMPARE(window.inPlay.queued, queuedAfter);
    // The deletion must go through without showing a message; status texts are recorded but not
    // checked here.
    QCOMPARE(window.messages, QStringList());
}

QTEST_MAIN(TestPlaylistEdits)
#include "tst_playlistedits.moc"
