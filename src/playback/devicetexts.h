#pragma once

#include <chrono>
#include <QByteArray>
#include <QString>

// The texts the media device raises and reports: what failed, for which
// file, and why. A file is named by its path as the device was given it.
class DeviceTexts {
public:
    // "Не вдалося відтворити ...": a command or the stream of open media failed.
    static QString playFailure(const QByteArray &fileName, const QString &reason);
    // "Не вдалося відкрити ...": the file could not be opened (or queued).
    static QString openFailure(const QByteArray &fileName, const QString &reason);
    static QString seekFailure(const QByteArray &fileName);

    // Reasons.
    static QString notAnswering(std::chrono::milliseconds bound);
    // Too many earlier pipelines still hang in the sound output.
    static QString tooManyAbandoned(int count);
    // A sink that failed while starting; names a shortage of file
    // descriptors when the process is close to its limit.
    static QString soundOutputFailure(const QString &sinkError);
    // The sink failed while playing: the sound output went away.
    static QString soundOutputLost(const QString &sinkError);
    // The sink took sound faster than it could play it: its device or server is gone.
    static QString outputRunsAhead();
    static QString refusedElement(const QByteArray &factoryName);
    static QString refusedType(const QByteArray &mediaType);
    // GStreamer has no element of that name; says which package brings it.
    static QString missingElement(const QByteArray &factoryName);
    static QString invalidSink(const QByteArray &description, const QString &reason);
    static QString unknownStreamType();
    static QString noUri();
    static QString noAudioStream();
    // The stream holds not one sample.
    static QString noSound();
    // The media ended as soon as it began, before a moment of it was heard.
    static QString endedAtOnce();
    static QString startFailed();
    static QString startTooLate();
    static QString commandRefused();
    // GStreamer's error without a message.
    static QString internalStreamError();
};
