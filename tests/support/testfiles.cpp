/*
 * Opening for writing empties the file; a short write returns false.
 */
#include "testfiles.h"

#include <QFile>

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
