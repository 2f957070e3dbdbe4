#include "recordingdialogs.h"

void RecordingDialogs::showMessage(const QString &caption, const QString &text)
{
    messages.append({caption, text});
}

QByteArray RecordingDialogs::browseForFolder(const QString &prompt)
{
    prompts << prompt;
    return folderReply;
}

QStringList RecordingDialogs::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result << message.text;
    return result;
}
