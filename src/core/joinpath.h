#pragma once

#include <QByteArray>

// `name` in `directory`, as a path of bytes.
inline QByteArray JoinPath(QByteArray directory, const char *name)
{
    if (!directory.endsWith('/'))
        directory += '/';
    return directory + name;
}
