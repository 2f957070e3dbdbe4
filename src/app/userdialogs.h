#pragma once

#include <QByteArray>
#include <QString>

// The modal conversations of the program: message boxes and the file and folder pickers.
// The window talks to the user only through this, so tests can record what was
// said and answer without a modal loop.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // Shows a modal box with an OK button and returns when it is dismissed;
    // `details`, when given, can be unfolded below the text.
    virtual void showMessage(const QString &caption, const QString &text,
                             const QString &details = {}) = 0;
    // Asks a yes/no question in a modal box; true when the user agrees.
    virtual bool ask(const QString &caption, const QString &text) = 0;
    // Asks for a folder; returns its path as bytes, or an empty array when cancelled.
    virtual QByteArray browseForFolder(const QString &prompt) = 0;
    // Ask for an existing file, or for the name of one to write, among those
    // `filter` shows ("Description (*.ext1 *.ext2)"); the path as bytes, or an
    // empty array when cancelled. The save picker opens in `folder`.
    virtual QByteArray openFile(const QString &prompt, const QString &filter) = 0;
    virtual QByteArray saveFile(const QString &prompt, const QString &filter,
                                const QByteArray &folder) = 0;
};
