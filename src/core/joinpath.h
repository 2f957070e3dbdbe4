#pragma once

#include <QByteArray>

// `name` in `directory`, as a path of bytes.
inline QByteArray JoinPath(QByteArray directory, const char *name)
{
    if (!directory.endsWith('/'))
        directory += '/';
    return directory + name;
}

// The folder that holds `path`: "/" for a path right under the root, "." for a bare name.
inline QByteArray ParentFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}
