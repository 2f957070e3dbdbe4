/*
 * Answers questions about playable types from one constant table, whose rows are included at
 * compile time. File names are checked against a flat list of extensions, split from the rows once
 * and then reused.
 */
#include "filetype/playabletypes.h"

#include <QByteArrayList>

#include <algorithm>

namespace {

constexpr PlayableType kPlayableTypes[] = {
#include "playabletypetable.inc"
};

QStringList splitField(const char *field)
{
    return QString::fromUtf8(field).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Every row's extensions, in the table's order.
const QByteArrayList &playableExtensions()
{
    // Built at the first call; the language makes that initialisation safe between threads.
    static const QByteArrayList extensions = [] {
        QByteArrayList all;
        // Unlike splitField(), this split keeps empty parts, so a row's field must have none: an
        // empty extension would match a name that ends in a dot.
        for (const PlayableType &type : kPlayableTypes)
            all += QByteArray(type.extensions).split(',');
        return all;
    }();
    return extensions;
}

} // namespace

QStringList PlayableType::extensionList() const
{
    return splitField(extensions);
}

QStringList PlayableType::mimeTypeList() const
{
    return splitField(mimeTypes);
}

std::span<const PlayableType> PlayableTypes()
{
    // The span points at static storage and stays valid as long as the program runs.
    return kPlayableTypes;
}

bool IsPlayableFileName(QByteArrayView name)
{
    const qsizetype dot = name.lastIndexOf('.');
    // A dot before the last slash belongs to a folder: "a.mp3/b" is refused. Without a slash the
    // search gives -1, below any dot.
    if (dot < 0 || name.lastIndexOf('/') > dot)
        return false;
    const QByteArrayView extension = name.sliced(dot + 1);
    return std::ranges::any_of(playableExtensions(), [&](const QByteArray &known) {
        return extension.compare(known, Qt::CaseInsensitive) == 0;
    });
}

QString PlayableExtensionsText(const QString &lastSeparator)
{
    QStringList names;
    for (const QByteArray &extension : playableExtensions())
        names += QString::fromLatin1(extension);
    // Needs at least one extension; a single one is returned without a separator.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + lastSeparator + last;
}
