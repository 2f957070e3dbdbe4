#pragma once

#include <QByteArray>

// `name` (a plain name, no slash in front) in `directory`, as a path of bytes;
// a bare `name` when `directory` is empty.
QByteArray JoinPath(const QByteArray &directory, const char *name);

// The folder that holds `path`: "/" for a path right under the root, "." for a bare name.
QByteArray ParentFolder(const QByteArray &path);
