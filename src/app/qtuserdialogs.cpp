/*
 * Shows modal message boxes and file pickers, and turns the paths picked into bytes in the file
 * system's encoding. The folder and open pickers start where m_start says and report a successful
 * pick back to it; the save picker starts in the caller's folder and leaves m_start alone. A
 * cancelled picker gives an empty QByteArray.
 */
#include "app/qtuserdialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// "m3u8" for a filter "Playlist (*.m3u8 *.m3u)"; empty when it names no extension.
QString firstSuffix(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s)]+))"));
    return pattern.match(filter).captured(1);
}

// Texts separate their lines with a bare carriage return; the box breaks on line feeds.
QString boxText(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QByteArray chosenPath(const QString &path)
{
    return path.isEmpty() ? QByteArray() : QFile::encodeName(path);
}

} // namespace

void QtUserDialogs::showMessage(const QString &caption, const QString &text, const QString &details)
{
    // The QPointer reads null once the widget is destroyed; with no visible parent the box opens
    // as a window of its own.
    QWidget *parent = m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, caption, boxText(text), QMessageBox::Ok, parent);
    // Under the default AutoText, a message that looks like HTML would be rendered as markup
    // instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

bool QtUserDialogs::ask(const QString &caption, const QString &text)
{
    QWidget *parent = m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
    QMessageBox box(QMessageBox::Question, caption, boxText(text),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    // Enter pressed at once declines, so agreeing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

QByteArray QtUserDialogs::browseForFolder(const QString &prompt)
{
    const QString folder = QFileDialog::getExistingDirectory(m_parent, prompt, m_start.folder());
    if (!folder.isEmpty())
        m_start.pickedFolder(folder);
    return chosenPath(folder);
}

QByteArray QtUserDialogs::openFile(const QString &prompt, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(m_parent, prompt, m_start.folder(), filter);
    if (!path.isEmpty())
        m_start.pickedFile(path);
    return chosenPath(path);
}

QByteArray QtUserDialogs::saveFile(const QString &prompt, const QString &filter,
                                   const QByteArray &folder)
{
    // A dialog object is needed here because the static getSaveFileName() takes no default suffix.
    QFileDialog dialog(m_parent, prompt, QFile::decodeName(folder), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(firstSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return chosenPath(dialog.selectedFiles().constFirst());
}
