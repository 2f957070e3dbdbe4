/*
 * Builds the finished message strings and keeps no state between calls. The failure texts for a
 * file take its path as raw bytes plus a reason, and that reason can be another text from here, so
 * a full message may be put together in two calls. Most texts depend only on their arguments.
 * soundOutputFailure() also looks at the process's open descriptors at the moment it is called,
 * and missingElement() looks up a package by the element's name.
 */
#include "playback/devicetexts.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <QFile>
#include <sys/resource.h>

namespace {

// A sink short of file descriptors says only "Connection refused", and has
// given back what it had by the time its error is read; a process this close
// to its limit is the likely reason.
QString descriptorShortage()
{
    // With a limit of 1024, 1007 open descriptors give 1023 and no shortage; 1008 reach 1024 and
    // are reported.
    constexpr rlim_t kFewDescriptors = 16;
    rlimit limit{};
    // The soft limit is the one at which opening fails. When it is unlimited or can't be read, no
    // shortage is claimed.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    const std::unique_ptr<DIR, int (*)(DIR *)> descriptors(::opendir("/proc/self/fd"), &::closedir);
    // Listing the descriptors needs one itself, so a failure here can be the very shortage looked
    // for; its system text is returned as the reason, whatever the cause.
    if (!descriptors)
        return QString::fromLocal8Bit(std::strerror(errno));
    rlim_t open = 0;
    // Skips "." and ".."; the descriptor that opendir() holds is counted too.
    while (const dirent *entry = ::readdir(descriptors.get()))
        open += entry->d_name[0] != '.';
    if (open + kFewDescriptors < limit.rlim_cur)
        return {};
    return QStringLiteral("%1: зайнято %2 з %3 дескрипторів файлів")
        .arg(QString::fromLocal8Bit(std::strerror(EMFILE)))
        .arg(open)
        .arg(limit.rlim_cur);
}

// The package that brings the element, for the message when it is missing.
QString packageOf(const QByteArray &factoryName)
{
    if (factoryName == "pulsesink")
        return QStringLiteral("gstreamer1.0-pulseaudio");
    if (factoryName == "alsasink")
        return QStringLiteral("gstreamer1.0-alsa");
    if (factoryName == "playbin")
        return QStringLiteral("gstreamer1.0-plugins-base");
    // Empty means no package to name; missingElement() then leaves out the brackets.
    if (factoryName == "fakesink")
        return {}; // GStreamer's own core
    return QStringLiteral("a GStreamer plugin package");
}

} // namespace

QString DeviceTexts::playFailure(const QByteArray &fileName, const QString &reason)
{
    // Both values go in with one arg() call, so a "%2" inside a file name stays as it is and isn't
    // replaced by the reason.
    return QStringLiteral("Не вдалося відтворити \"%1\": %2")
        .arg(QFile::decodeName(fileName), reason);
}

QString DeviceTexts::openFailure(const QByteArray &fileName, const QString &reason)
{
    return QStringLiteral("Не вдалося відкрити \"%1\": %2")
        .arg(QFile::decodeName(fileName), reason);
}

QString DeviceTexts::seekFailure(const QByteArray &fileName)
{
    return QStringLiteral("Не вдалося перейти до місця в \"%1\".").arg(QFile::decodeName(fileName));
}

QString DeviceTexts::notAnswering(std::chrono::milliseconds bound)
{
    // Three significant digits without trailing zeros: 5000 ms reads as 5, 2500 ms as 2.5.
    return QStringLiteral("Пристрій відтворення не відповів за %1 с.")
        .arg(QString::number(double(bound.count()) / 1000.0, 'g', 3));
}

QString DeviceTexts::tooManyAbandoned(int count)
{
    return QStringLiteral("Звуковий вихід не відповідає: %1 попередніх спроб досі не завершено. "
                          "Спробуйте ще раз пізніше або перезапустіть звуковий сервер.")
        .arg(count);
}

QString DeviceTexts::soundOutputFailure(const QString &sinkError)
{
    // Counted now, not when the sink failed, so call this soon after the failure.
    const QString shortage = descriptorShortage();
    return QStringLiteral("Не вдалося запустити виведення звуку: %1")
        .arg(shortage.isEmpty() ? sinkError : QStringLiteral("%1 (%2)").arg(sinkError, shortage));
}

QString DeviceTexts::soundOutputLost(const QString &sinkError)
{
    return QStringLiteral("Виведення звуку перервалося: %1").arg(sinkError);
}

QString DeviceTexts::outputRunsAhead()
{
    // Starts in lower case, so it reads on after a colon such as the one in soundOutputLost().
    return QStringLiteral("звуковий вихід приймає звук швидше, ніж відтворює: його пристрій або "
                          "звуковий сервер не відповідає.");
}

QString DeviceTexts::refusedElement(const QByteArray &factoryName)
{
    return QStringLiteral("Файл вимагає більшого, ніж локальний файл (%1); відтворюються лише "
                          "локальні медіафайли.")
        .arg(QString::fromUtf8(factoryName));
}

QString DeviceTexts::refusedType(const QByteArray &mediaType)
{
    return QStringLiteral("Файли типу %1 не відтворюються: відтворюються лише локальні медіафайли.")
        .arg(QString::fromUtf8(mediaType));
}

QString DeviceTexts::missingElement(const QByteArray &factoryName)
{
    const QString package = packageOf(factoryName);
    if (package.isEmpty())
        return QStringLiteral("У GStreamer немає елемента %1.")
            .arg(QString::fromLatin1(factoryName));
    return QStringLiteral("У GStreamer немає елемента %1 (%2).")
        .arg(QString::fromLatin1(factoryName), package);
}

QString DeviceTexts::invalidSink(const QByteArray &description, const QString &reason)
{
    return QStringLiteral("Неприпустимий звуковий вихід \"%1\": %2")
        .arg(QString::fromUtf8(description), reason);
}

QString DeviceTexts::unknownStreamType()
{
    // Kept in English, in GStreamer's own wording.
    return QStringLiteral("Could not determine type of stream.");
}

QString DeviceTexts::noUri()
{
    return QStringLiteral("Назву файлу не вдалося перетворити на URI.");
}

QString DeviceTexts::noAudioStream()
{
    return QStringLiteral("У файлі немає звукового потоку.");
}

QString DeviceTexts::noSound()
{
    return QStringLiteral("У файлі немає звуку.");
}

QString DeviceTexts::endedAtOnce()
{
    return QStringLiteral("Файл закінчився, щойно почався: звуку в ньому не чути.");
}

QString DeviceTexts::startFailed()
{
    return QStringLiteral("Не вдалося почати відтворення.");
}

QString DeviceTexts::startTooLate()
{
    return QStringLiteral("Відтворення не почалося вчасно.");
}

QString DeviceTexts::commandRefused()
{
    return QStringLiteral("Пристрій відтворення відхилив команду.");
}

QString DeviceTexts::internalStreamError()
{
    return QStringLiteral("Internal data stream error.");
}
