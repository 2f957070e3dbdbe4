#pragma once

#include <QByteArray>
#include <QString>

// Writes content to the file at path, in place of what it held; true when
// all of it was written.
bool writeFile(const QString &path, const QByteArray &content);
