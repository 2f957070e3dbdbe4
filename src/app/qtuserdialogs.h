#pragma once

#include "app/pickerstart.h"
#include "app/userdialogs.h"

#include <QPointer>
#include <QWidget>

// Message boxes and the file and folder pickers on real windows.
class QtUserDialogs : public UserDialogs {
public:
    // Boxes are centred over `parent` once it is set and visible.
    void setParent(QWidget *parent) { m_parent = parent; }
    // The folder and playlist pickers open there when nothing better is known.
    void setPlaylistFolder(const QByteArray &folder) { m_start.setPlaylistFolder(folder); }

    void showMessage(const QString &caption, const QString &text,
                     const QString &details = {}) override;
    // Ok agrees, Cancel (or closing the box) declines.
    bool ask(const QString &caption, const QString &text) override;
    // Both open as PickerStart says.
    QByteArray browseForFolder(const QString &prompt) override;
    QByteArray openFile(const QString &prompt, const QString &filter) override;
    // A name typed without an extension gets the first one of `filter`.
    QByteArray saveFile(const QString &prompt, const QString &filter,
                        const QByteArray &folder) override;

private:
    QPointer<QWidget> m_parent;
    PickerStart m_start;
};
