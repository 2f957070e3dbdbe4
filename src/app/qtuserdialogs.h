#pragma once

#include "app/userdialogs.h"

#include <QPointer>
#include <QWidget>

// Message boxes and the folder picker on real windows.
class QtUserDialogs : public UserDialogs {
public:
    // Boxes are centred over `parent` once it is set and visible.
    void setParent(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &caption, const QString &text,
                     const QString &details = {}) override;
    QByteArray browseForFolder(const QString &prompt) override;

private:
    QPointer<QWidget> m_parent;
};
