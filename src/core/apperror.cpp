/*
 * Formats a failed file operation in one arg() pass, so a "%1" inside the path stays literal.
 */
#include "core/apperror.h"

#include <cstring>

EInOutError EInOutError::fromErrno(const QString &what, const QByteArray &path, int errnum)
{
    return EInOutError(
        QStringLiteral("%1 \"%2\": %3")
            .arg(what, QString::fromUtf8(path), QString::fromLocal8Bit(std::strerror(errnum))));
}
