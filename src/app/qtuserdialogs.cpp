#include "app/qtuserdialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

void QtUserDialogs::showMessage(const QString &caption, const QString &text, const QString &details)
{
    // Texts separate their lines with a bare carriage return; the box breaks on line feeds.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QWidget *parent = m_parent && m_parent->isVisible() ? m_parent.data() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

QByteArray QtUserDialogs::browseForFolder(const QString &prompt)
{
    const QString folder = QFileDialog::getExistingDirectory(m_parent, prompt, QStringLiteral("/"));
    return folder.isEmpty() ? QByteArray() : QFile::encodeName(folder);
}
