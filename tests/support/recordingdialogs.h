#pragma once

#include "app/userdialogs.h"

#include <functional>
#include <QList>
#include <QStringList>

// Records every message box instead of showing it, and answers the folder
// picker with a prepared reply.
class RecordingDialogs : public UserDialogs {
public:
    struct Message {
        QString caption;
        QString text;
        QString details;
    };

    void showMessage(const QString &caption, const QString &text,
                     const QString &details = {}) override;
    QByteArray browseForFolder(const QString &prompt) override;

    QStringList texts() const;

    QList<Message> messages;
    QStringList prompts;
    QByteArray folderReply;
    // Runs while a box is "open", as the box's own event loop would let things run.
    std::function<void(const Message &)> whileShown;
    // How many boxes were open at once, at most.
    int deepestNesting = 0;

private:
    int m_open = 0;
};
