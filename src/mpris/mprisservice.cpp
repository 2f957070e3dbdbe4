#include "mpris/mprisservice.h"

#include "app/tform1.h"
#include "mpris/coverartcache.h"
#include "mpris/mprisplayeradaptor.h"
#include "mpris/mprisrootadaptor.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"

#include "app/playlistview.h"
#include <exception>
#include <QCheckBox>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QItemSelectionModel>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

namespace {

using Status = TForm1::PlaybackStatus;

const QString trackIdPrefix = QStringLiteral("/org/ostrel/player/track/");

} // namespace

MprisService::MprisService(TForm1 &window, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_window(window), m_bus(bus)
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    m_announcement = new QTimer(this);
    m_announcement->setSingleShot(true);
    m_announcement->setInterval(0);
    connect(m_announcement, &QTimer::timeout, this, &MprisService::announce);

    if (!m_bus.isConnected() ||
        !m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    for (const QString &name :
         {serviceName, serviceName + QStringLiteral(".instance") + QString::number(::getpid())}) {
        if (m_bus.registerService(name)) {
            m_busName = name;
            break;
        }
    }
    if (m_busName.isEmpty()) {
        m_bus.unregisterObject(objectPath);
        return;
    }
    m_announced = announcedProperties();
    connectWindow();
}

MprisService::~MprisService()
{
    if (!isRegistered())
        return;
    m_bus.unregisterService(m_busName);
    m_bus.unregisterObject(objectPath);
}

void MprisService::connectWindow()
{
    const auto schedule = [this] { scheduleAnnouncement(); };
    connect(&m_window, &TForm1::trackStarted, this, &MprisService::onTrackStarted);
    connect(&m_window, &TForm1::playbackChanged, this, schedule);
    connect(&m_window, &TForm1::seeked, this, [this] {
        Q_EMIT seeked(position());
        scheduleAnnouncement();
    });
    connect(m_window.TrackBar1, &QSlider::valueChanged, this, schedule);
    // The length shown grows into the slider's range as the device learns it.
    connect(m_window.TrackBar2, &QSlider::rangeChanged, this, schedule);
    connect(m_window.povt, &QCheckBox::toggled, this, schedule);
    connect(m_window.rand, &QCheckBox::toggled, this, schedule);
    connect(m_window.ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            schedule);
    const PlaylistModel *model = &m_window.playlistModel();
    connect(model, &QAbstractItemModel::rowsInserted, this, schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, schedule);
    connect(model, &QAbstractItemModel::modelReset, this, schedule);
}

void MprisService::onTrackStarted()
{
    ++m_trackNumber;
    m_trackPath = m_window.MediaPlayer1->fileName();
    m_tags = m_window.MediaPlayer1->tags();
    m_artUrl.clear();
    if (const QString art = CoverArtCache().store(m_tags.image, m_tags.imageType); !art.isEmpty())
        m_artUrl = QUrl::fromLocalFile(art).toString(QUrl::FullyEncoded);
    m_tags.image.clear(); // kept as the file only
    scheduleAnnouncement();
}

void MprisService::scheduleAnnouncement()
{
    if (!m_announcement->isActive())
        m_announcement->start();
}

void MprisService::announce()
{
    const QVariantMap current = announcedProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_announced = current;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    m_bus.send(signal);
}

QVariantMap MprisService::announcedProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("LoopStatus"), loopStatus()},
        {QStringLiteral("Shuffle"), shuffle()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void MprisService::raise()
{
    m_window.runFromOutside(QStringLiteral("Raise"), [this] {
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    });
}

void MprisService::quit()
{
    m_window.runFromOutside(QStringLiteral("Quit"), [this] { m_window.close(); });
}

void MprisService::play()
{
    m_window.runFromOutside(QStringLiteral("Play"), [this] {
        // playClick restarts a playing entry; Play leaves it playing.
        if (m_window.playbackStatus() != Status::Playing)
            m_window.playClick();
    });
}

void MprisService::pause()
{
    m_window.runFromOutside(QStringLiteral("Pause"), [this] {
        // pauseClick toggles; Pause never resumes.
        if (m_window.playbackStatus() == Status::Playing)
            m_window.pauseClick();
    });
}

void MprisService::playPause()
{
    m_window.runFromOutside(QStringLiteral("PlayPause"), [this] {
        if (m_window.playbackStatus() == Status::Playing)
            m_window.pauseClick();
        else
            m_window.playClick();
    });
}

void MprisService::stop()
{
    m_window.runFromOutside(QStringLiteral("Stop"), [this] { m_window.stopClick(); });
}

void MprisService::next()
{
    m_window.runFromOutside(QStringLiteral("Next"), [this] { m_window.nextClick(); });
}

void MprisService::previous()
{
    m_window.runFromOutside(QStringLiteral("Previous"), [this] { m_window.PrevClick(); });
}

void MprisService::seek(qint64 offset)
{
    m_window.runFromOutside(QStringLiteral("Seek"), [this, offset] {
        if (!canSeek())
            return;
        const qint64 target = qint64(m_window.MediaPlayer1->position()) + offset / 1000;
        if (target >= m_window.MediaPlayer1->trackLength()) {
            m_window.nextClick();
            return;
        }
        moveDevice(int32_t(qMax<qint64>(0, target)));
    });
}

void MprisService::setPosition(const QDBusObjectPath &track, qint64 position)
{
    m_window.runFromOutside(QStringLiteral("SetPosition"), [this, track, position] {
        if (!canSeek() || track.path() != trackId() || position < 0 ||
            position / 1000 > m_window.MediaPlayer1->trackLength())
            return;
        moveDevice(int32_t(position / 1000));
    });
}

void MprisService::moveDevice(int32_t ms)
{
    m_window.seekTo(ms);
}

QString MprisService::playbackStatus() const
{
    switch (m_window.playbackStatus()) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisService::loopStatus() const
{
    return m_window.povt->isChecked() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString &status)
{
    // The repeat switch starts the list again after its last entry; there is no
    // repeat of one track, so "Track" is not taken.
    if (status != u"None" && status != u"Playlist")
        return;
    const bool on = status == u"Playlist";
    m_window.runFromOutside(QStringLiteral("LoopStatus"), [this, on] {
        if (m_window.povt->isChecked() != on)
            m_window.BitBtn3Click();
    });
}

bool MprisService::shuffle() const
{
    return m_window.rand->isChecked();
}

void MprisService::setShuffle(bool on)
{
    m_window.runFromOutside(QStringLiteral("Shuffle"), [this, on] {
        if (m_window.rand->isChecked() != on)
            m_window.BitBtn4Click();
    });
}

QString MprisService::trackId() const
{
    if (m_trackNumber == 0 || m_window.MediaPlayer1->deviceId() == 0)
        return noTrack;
    return trackIdPrefix + QString::number(m_trackNumber);
}

QVariantMap MprisService::metadata() const
{
    const QString id = trackId();
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id))}};
    if (id == noTrack)
        return map;
    map.insert(QStringLiteral("mpris:length"), qlonglong(trackLengthMs()) * 1000);
    // The stream's own words where it has them, else the file's name.
    map.insert(QStringLiteral("xesam:title"),
               m_tags.title.isEmpty() ? QString::fromUtf8(RowName(m_trackPath)) : m_tags.title);
    if (!m_tags.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{m_tags.artist});
    if (!m_tags.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), m_tags.album);
    if (!m_artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_artUrl);
    map.insert(QStringLiteral("xesam:url"),
               QString::fromLatin1("file://" + m_trackPath.toPercentEncoding("/")));
    return map;
}

double MprisService::volume() const
{
    return m_window.TrackBar1->value() / 1000.0;
}

void MprisService::setVolume(double volume)
{
    const int value = qRound(qBound(0.0, volume, 1.0) * 1000);
    m_window.runFromOutside(QStringLiteral("Volume"),
                            [this, value] { m_window.TrackBar1->setValue(value); });
}

qint64 MprisService::position() const
{
    return qint64(positionMs()) * 1000;
}

bool MprisService::canGoNext() const
{
    return m_window.fileCount() > 0 && m_window.selectedRow() >= 0;
}

bool MprisService::canGoPrevious() const
{
    return canGoNext();
}

bool MprisService::canPlay() const
{
    return m_window.fileCount() > 0;
}

bool MprisService::canPause() const
{
    return m_window.playbackStatus() != Status::Stopped;
}

bool MprisService::canSeek() const
{
    return canPause() && m_window.TrackBar2->isEnabled() && trackLengthMs() > 0;
}

// Property reads are no commands: a device that cannot answer reads as 0, with no
// message box for a question the user did not ask.
int32_t MprisService::trackLengthMs() const
{
    try {
        return m_window.MediaPlayer1->deviceId() == 0 ? 0 : m_window.MediaPlayer1->trackLength();
    } catch (const std::exception &) {
        return 0;
    }
}

int32_t MprisService::positionMs() const
{
    try {
        return m_window.MediaPlayer1->deviceId() == 0 ? 0 : m_window.MediaPlayer1->position();
    } catch (const std::exception &) {
        return 0;
    }
}
