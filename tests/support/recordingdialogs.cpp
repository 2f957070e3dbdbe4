/*
 * Stands in for the user's dialogs: each call is noted in public members and answered at once,
 * with a reply the test has set where one is needed. Only a message box can run test code, through
 * whileShown, and boxes opened from there nest.
 */
#include "recordingdialogs.h"

#include <algorithm>

void RecordingDialogs::showMessage(const QString &caption, const QString &text,
                                   const QString &details)
{
    messages.append({caption, text, details});
    // A box shown from within whileShown finds m_open at 1 and raises the depth to 2.
    deepestNesting = std::max(deepestNesting, ++m_open);
    if (whileShown) {
        // This is a copy because a nested showMessage() may reallocate the list.
        const Message shown = messages.last();
        whileShown(shown);
    }
    --m_open;
}

bool RecordingDialogs::ask(const QString &caption, const QString &text)
{
    questions.append({caption, text, {}});
    return askReply;
}

QByteArray RecordingDialogs::browseForFolder(const QString &prompt)
{
    prompts << prompt;
    return folderReply;
}

QByteArray RecordingDialogs::openFile(const QString &prompt, const QString &filter)
{
    prompts << prompt;
    filters << filter;
    return openFileReply;
}

QByteArray RecordingDialogs::saveFile(const QString &prompt, const QString &filter,
                                      const QByteArray &folder)
{
    saveFileFolder = folder;
    prompts << prompt;
    filters << filter;
    return saveFileReply;
}

QStringList RecordingDialogs::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result << message.text;
    return result;
}
