#pragma once

#include "core/apperror.h"
#include "playlist/filesignature.h"
#include "playlist/namelist.h"
#include "playlist/playlistfile.h"

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// What the window's helpers (ImportSession, PlaylistEdits) use of the window:
// its rows, its list and its messages. TForm1 implements it; the helpers know
// nothing else of the window, so a test can give them a window of its own.
class PlaylistWindow {
public:
    // The rows of the entry playing and of the entry queued to follow it, -1
    // for none. Both are forgotten when the rows are set anew; an edit that
    // knows where the rows went sets them back.
    struct RowsInPlay {
        int playing = -1;
        int queued = -1;
    };
    // The buttons that add to the list ("+") and take out of it ("-").
    enum class ListButton { Add, Remove };

    virtual ~PlaylistWindow() = default;

    // The window as a widget: the parent of the helpers and of the boxes they open.
    virtual QWidget &widget() = 0;
    virtual const QString &applicationTitle() const = 0;
    // Where the playlist file lives.
    virtual const QByteArray &homeDir() const = 0;

    // Messages.
    virtual void showMessage(const QString &text, const QString &details = {}) = 0;
    // A message in the status bar for `shownMs`, spoken once by a screen reader
    // when `spoken`. One too long for the bar is cut in the middle, and its
    // tooltip holds it whole.
    virtual void showStatus(const QString &text, int shownMs, bool spoken = true) = 0;
    // Runs `handler`, showing any failure in the default error report.
    template <typename Handler> void guarded(Handler &&handler);

    // The list.
    virtual int32_t fileCount() const = 0;
    // While an import or a rewrite of the file runs, the list takes no other addition.
    virtual bool isListBusy() const = 0;
    // A worker reads or writes the playlist file: what an import finds waits,
    // and the file is not read again, until fileReleased().
    virtual bool isFileHeld() const = 0;
    virtual void fileReleased() = 0;
    // Another program changed the playlist since this window last read or wrote
    // it: the list is read again, the selected entry stays selected where the
    // file still holds it, and the status line says what happened. False when
    // the file is as the window left it.
    virtual bool reloadChangedPlaylist() = 0;
    // Lines were just appended to the file, which was in the state `before`:
    // the list the last clear kept is removed, the tidy counts follow.
    virtual void linesAppended(const FileSignature &before) = 0;
    // The list's menu shows what the last count of the list found to tidy.
    virtual void tidyCountsChanged() = 0;
    // "+" or "-" is disabled while the list is busy.
    virtual void lockListButton(ListButton button, bool locked) = 0;
    // A folder the user picks, empty when none is picked.
    virtual QByteArray BrowseForFolder(const QString &prompt) = 0;
    // The path of the file the device has playing or paused; none when stopped.
    virtual std::optional<QByteArray> fileInPlay() const = 0;

    // The rows.
    virtual void LoadPlaylist() = 0;
    // Loads the playlist, a long one on a worker while the list takes no edit,
    // finding the line of each of `lookups` on the way (-1 where one is not
    // there), and then calls shown(the lines found, in their order).
    virtual void loadPlaylistThen(const QList<PlaylistFile::Lookup> &lookups,
                                  std::function<void(const QList<qsizetype> &found)> shown) = 0;
    // Rows for lines just appended to the file, and the count of entries with them.
    virtual void appendRows(const QList<QByteArray> &names) = 0;
    // The rows of a file written anew; rows an import still had to show are dropped.
    virtual void showRewrittenRows(NameList names) = 0;
    // No rows, and no count of them.
    virtual void clearRows() = 0;
    virtual void setCountLabel() = 0;
    // Row index of the selection, or -1.
    virtual int selectedRow() const = 0;
    virtual void selectRow(int row) = 0;
    virtual void rememberSelectedEntry() = 0;
    virtual RowsInPlay rowsInPlay() const = 0;
    virtual void setRowsInPlay(RowsInPlay rows) = 0;
};

template <typename Handler> void PlaylistWindow::guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const AppError &error) {
        showMessage(error.text());
    } catch (const std::bad_alloc &) {
        showMessage(QStringLiteral("Недостатньо пам'яті для цієї дії."));
    } catch (const std::exception &error) {
        showMessage(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Nothing may cross Qt's event loop, whatever its type.
        showMessage(QStringLiteral("Дію перервано невідомою помилкою."));
    }
}
