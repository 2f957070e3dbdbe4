#pragma once

#include <QString>
#include <stdexcept>

// Base of the two failure kinds the program reports to the user. The text is
// what the default error report shows, so it must say what failed and where.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// A file or directory operation failed; the text names the path and the system's reason.
class EInOutError : public AppError {
public:
    using AppError::AppError;
    // "<what> \"<path>\": <strerror(errnum)>"
    static EInOutError fromErrno(const QString &what, const QByteArray &path, int errnum);
};

// The media device could not do what it was asked.
class EMCIDeviceError : public AppError {
public:
    using AppError::AppError;
};
