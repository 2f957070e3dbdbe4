/*
 * Imitates a media device without playing anything: commands are written to calls in order and
 * move a small state machine between closed, stopped, playing and paused. A test steers it through
 * hooks, prepared lengths and failure switches. No clock moves the position in these methods; it
 * changes when a file is opened, sought in or begun from the queue.
 */
#include "scripteddevice.h"

#include "core/apperror.h"

void ScriptedMediaDevice::setFileName(const QByteArray &path)
{
    calls << QStringLiteral("file ") + QString::fromUtf8(path);
    m_fileName = path;
}

void ScriptedMediaDevice::open()
{
    calls << QStringLiteral("open");
    // The hook runs while the state and the opened file are still those from before this open.
    if (whileOpening)
        whileOpening();
    m_state = State::Closed;
    m_openedFile.clear();
    m_position = 0;
    // The state is already closed here, so a failed open leaves nothing open, though m_fileName
    // keeps the path that failed.
    if (unopenable.contains(m_fileName))
        throw EMCIDeviceError(
            QStringLiteral("Не вдалося відкрити \"%1\": Could not determine type of stream.")
                .arg(QString::fromUtf8(m_fileName)));
    m_state = State::Stopped;
    m_openedFile = m_fileName;
    ++m_openCount;
}

void ScriptedMediaDevice::play()
{
    calls << QStringLiteral("play");
    if (failNextPlay) {
        failNextPlay = false;
        throw EMCIDeviceError(QStringLiteral("Internal data stream error."));
    }
    if (m_state != State::Closed)
        m_state = State::Playing;
}

void ScriptedMediaDevice::pause()
{
    calls << QStringLiteral("pause");
    if (m_state == State::Playing)
        m_state = State::Paused;
    else if (m_state == State::Paused)
        m_state = State::Playing;
}

void ScriptedMediaDevice::stop()
{
    calls << QStringLiteral("stop");
    if (m_state != State::Closed)
        m_state = State::Stopped;
}

int32_t ScriptedMediaDevice::position()
{
    return m_state == State::Closed ? 0 : m_position;
}

void ScriptedMediaDevice::setPosition(int32_t ms)
{
    calls << QStringLiteral("setPosition %1").arg(ms);
    if (whileSeeking)
        whileSeeking();
    if (m_state == State::Closed)
        return;
    m_position = ms;
    // A seek leaves the device stopped, even if it was playing, so play() has to follow for
    // playback to go on.
    m_state = State::Stopped;
}

int32_t ScriptedMediaDevice::trackLength(int)
{
    if (failLength)
        throw EMCIDeviceError(QStringLiteral("The length of the media is not known."));
    if (m_state == State::Closed)
        return 0;
    // The length is looked up by the opened file, since setFileName() may already have named
    // another.
    return lengths.value(m_openedFile, defaultLength);
}

void ScriptedMediaDevice::setVolume(int volume)
{
    calls << QStringLiteral("setVolume %1").arg(volume);
    m_volume = volume;
}

QByteArray ScriptedMediaDevice::askForNext()
{
    m_queuedFile = m_nextSource && m_state != State::Closed ? m_nextSource() : QByteArray();
    return m_queuedFile;
}

bool ScriptedMediaDevice::beginQueued()
{
    if (m_queuedFile.isEmpty())
        return false;
    // Taking the name out of the queue makes a second call return false until askForNext() fills
    // it again.
    m_fileName = m_openedFile = std::exchange(m_queuedFile, QByteArray());
    m_position = 0;
    m_state = State::Playing;
    m_queuedStarted = true;
    return true;
}
