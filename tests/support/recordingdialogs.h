#pragma once

#include "app/userdialogs.h"

#include <functional>
#include <QList>
#include <QStringList>

// Records every message box instead of showing it, and answers the folder and
// file pickers with prepared replies.
class RecordingDialogs : public UserDialogs {
public:
    struct Message {
        QString caption;
        QString text;
        QString details;
    };

    void showMessage(const QString &caption, const QString &text,
                     const QString &details = {}) override;
    bool ask(const QString &caption, const QString &text) override;
    QByteArray browseForFolder(const QString &prompt) override;
    QByteArray openFile(const QString &prompt, const QString &filter) override;
    QByteArray saveFile(const QString &prompt, const QString &filter,
                        const QByteArray &folder) override;

    QStringList texts() const;

    QList<Message> messages;
    QStringList prompts;
    // Every question asked, and the answer given to each.
    QList<Message> questions;
    bool askReply = false;
    QByteArray folderReply;
    QByteArray openFileReply;
    QByteArray saveFileReply;
    // The folder the last save picker opened in.
    QByteArray saveFileFolder;
    // The filter each file picker was shown with, in order.
    QStringList filters;
    // Runs while a box is "open", as the box's own event loop would let things run.
    std::function<void(const Message &)> whileShown;
    // How many boxes were open at once, at most.
    int deepestNesting = 0;

private:
    int m_open = 0;
};
