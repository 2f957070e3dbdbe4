/*
 * Both functions turn the bytes into a std::filesystem::path, let it deal with the separators, and
 * take the result back as bytes.
 */
#include "core/joinpath.h"

#include <filesystem>

// std::filesystem::path holds a POSIX path as its bytes, whatever their encoding.
namespace {

std::filesystem::path pathOf(const QByteArray &bytes)
{
    return std::filesystem::path(bytes.toStdString());
}

QByteArray bytesOf(const std::filesystem::path &path)
{
    return QByteArray::fromStdString(path.native());
}

} // namespace

QByteArray JoinPath(const QByteArray &directory, const char *name)
{
    return bytesOf(pathOf(directory) / name);
}

QByteArray ParentFolder(const QByteArray &path)
{
    const QByteArray parent = bytesOf(pathOf(path).parent_path());
    // A bare name has an empty parent_path(), which system calls would refuse as a path.
    return parent.isEmpty() ? QByteArrayLiteral(".") : parent;
}
