#include "mpris/mprisservice.h"

#include "mpris/coverartcache.h"
#include "mpris/coverartstore.h"
#include "mpris/desktoptext.h"
#include "mpris/mprisplayeradaptor.h"
#include "mpris/mprispropertiesadaptor.h"
#include "mpris/mprisrootadaptor.h"
#include "playlist/rowtext.h"

#include <exception>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <unistd.h>
#include <utility>

namespace {

using Status = BusPlayer::Status;
using namespace MprisNames;

const QString trackIdPrefix = QStringLiteral("/org/ostrel/player/track/");

} // namespace

MprisService::MprisService(BusPlayer &player, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_player(player), m_bus(bus)
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    new MprisPropertiesAdaptor(this, m_bus);
    m_covers = new CoverArtStore(CoverArtCache::userFolder(), this);
    connect(m_covers, &CoverArtStore::stored, this, &MprisService::coverStored);
    m_announcement = new QTimer(this);
    m_announcement->setSingleShot(true);
    m_announcement->setInterval(0);
    connect(m_announcement, &QTimer::timeout, this, &MprisService::announce);

    if (!m_bus.isConnected() ||
        !m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    for (const QString &name :
         {serviceName, serviceName + instanceSuffix + QString::number(::getpid())}) {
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
    connectPlayer();
}

MprisService::~MprisService()
{
    if (!isRegistered())
        return;
    m_bus.unregisterService(m_busName);
    m_bus.unregisterObject(objectPath);
}

void MprisService::connectPlayer()
{
    connect(&m_player, &BusPlayer::trackStarted, this, &MprisService::onTrackStarted);
    connect(&m_player, &BusPlayer::changed, this, &MprisService::scheduleAnnouncement);
    // The position is not among the announced properties, so a jump is told by this signal.
    connect(&m_player, &BusPlayer::seeked, this, [this] {
        Q_EMIT seeked(position());
        scheduleAnnouncement();
    });
}

void MprisService::onTrackStarted()
{
    ++m_trackNumber;
    m_trackPath = m_player.trackPath();
    m_tags = m_player.trackTags();
    // Control characters and overlong tags are not handed on to the desktop.
    for (QString *text : {&m_tags.title, &m_tags.artist, &m_tags.album})
        *text = DesktopText(std::move(*text));
    m_artUrl.clear();
    // Kept as the file only, written on a worker; the track is announced at
    // once, and its cover once the file is there.
    if (!m_tags.image.isEmpty())
        m_covers->store(std::exchange(m_tags.image, {}), m_tags.imageType, m_trackNumber);
    scheduleAnnouncement();
}

void MprisService::coverStored(quint64 track, const QString &file)
{
    if (track != m_trackNumber || file.isEmpty())
        return;
    m_artUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    scheduleAnnouncement();
}

void MprisService::scheduleAnnouncement()
{
    // A running timer is left alone, so a burst of changes shares one announcement.
    if (!m_announcement->isActive())
        m_announcement->start();
}

void MprisService::announce()
{
    const QVariantMap current = announcedProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // Metadata is compared as one value, so a single changed tag sends the whole map again.
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_announced = current;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties named without their values; there are none, as the new
    // values are sent.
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

QString MprisService::identity() const
{
    return m_player.identity();
}

void MprisService::raise()
{
    runCommand(QStringLiteral("Raise"), [this] { m_player.raise(); });
}

// Quit does not wait for an open box as the other commands do: a message
// nobody is there to dismiss (a session that is ending, a script) would keep
// the program running for ever.
void MprisService::quit()
{
    flushTrackStep();
    flushSeek();
    m_player.quit();
}

void MprisService::play()
{
    runCommand(QStringLiteral("Play"), [this] {
        // playClick restarts a playing entry; Play leaves it playing.
        if (m_player.playbackStatus() != Status::Playing)
            m_player.play();
    });
}

void MprisService::pause()
{
    runCommand(QStringLiteral("Pause"), [this] {
        // pauseClick toggles; Pause never resumes.
        if (m_player.playbackStatus() == Status::Playing)
            m_player.togglePause();
    });
}

void MprisService::playPause()
{
    // The state is read when the command runs, not when the call arrives, because the command may
    // have waited and the state changed meanwhile.
    runCommand(QStringLiteral("PlayPause"), [this] {
        if (m_player.playbackStatus() == Status::Playing)
            m_player.togglePause();
        else
            m_player.play();
    });
}

void MprisService::stop()
{
    runCommand(QStringLiteral("Stop"), [this] { m_player.stop(); });
}

void MprisService::next()
{
    takeTrackStep(TrackStep::Next);
}

void MprisService::previous()
{
    takeTrackStep(TrackStep::Previous);
}

// Each step opens a file; a burst of them (a script, a key held down) would
// keep the window and every other caller waiting for one open after another.
// The steps already delivered are answered at once and carried out as one: the
// latest of them, once the calls before it have been taken.
void MprisService::takeTrackStep(TrackStep step)
{
    flushSeek();
    m_trackStep = BusStepPlanner::withTrackStep(m_trackStep, step);
    if (std::exchange(m_trackStepScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &MprisService::flushTrackStep, Qt::QueuedConnection);
}

void MprisService::flushTrackStep()
{
    m_trackStepScheduled = false;
    const TrackStep step = std::exchange(m_trackStep, TrackStep::None);
    if (step == TrackStep::None)
        return;
    // While a box is open the step waits, and a later one replaces it.
    m_player.runFromOutside(QStringLiteral("TrackStep"), [this, step] {
        if (step == TrackStep::Next)
            m_player.next();
        else
            m_player.previous();
    });
}

void MprisService::seek(qint64 offset)
{
    flushTrackStep();
    m_seeks = BusStepPlanner::withSeek(std::move(m_seeks), offset);
    scheduleSeek();
}

// A position on another track than the one playing is stale and ignored; one past the
// end is ignored too.
void MprisService::setPosition(const QDBusObjectPath &track, qint64 position)
{
    if (track.path() != trackId() || position < 0 || position / 1000 > trackLengthMs())
        return;
    flushTrackStep();
    m_seeks = BusStepPlanner::withPosition(track.path(), position);
    scheduleSeek();
}

void MprisService::runCommand(const QString &kind, std::function<void()> command)
{
    flushTrackStep();
    flushSeek();
    m_player.runFromOutside(kind, std::move(command));
}

// Queued behind the calls delivered already, which join the same seek.
void MprisService::scheduleSeek()
{
    if (std::exchange(m_seekScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &MprisService::flushSeek, Qt::QueuedConnection);
}

void MprisService::flushSeek()
{
    m_seekScheduled = false;
    if (!m_seeks.pending)
        return;
    // While a box is open the command waits, and seeks taken meanwhile still join it.
    m_player.runFromOutside(QStringLiteral("Seek"),
                            [this] { carryOutSeek(std::exchange(m_seeks, {})); });
}

void MprisService::carryOutSeek(const BusStepPlanner::Seeks &seeks)
{
    if (!seeks.pending || !canSeek())
        return;
    // The position is asked for only where the plan needs it.
    const BusStepPlanner::Context context{trackId(), m_player.trackLength(),
                                          seeks.to ? 0 : m_player.position()};
    const BusStepPlanner::Plan plan = BusStepPlanner::plan(seeks, context);
    switch (plan.action) {
    case BusStepPlanner::Plan::Action::Nothing:
        break;
    case BusStepPlanner::Plan::Action::SeekTo:
        m_player.seekTo(plan.ms);
        break;
    case BusStepPlanner::Plan::Action::Next:
        m_player.next();
        break;
    }
}

QString MprisService::playbackStatus() const
{
    switch (m_player.playbackStatus()) {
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
    return m_player.repeats() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString &status)
{
    // The repeat switch starts the list again after its last entry; there is no
    // repeat of one track, so "Track" is not taken.
    if (status != u"None" && status != u"Playlist")
        return;
    const bool on = status == u"Playlist";
    runCommand(QStringLiteral("LoopStatus"), [this, on] {
        // The player offers just a toggle, so it is used only when the state differs at that
        // moment.
        if (m_player.repeats() != on)
            m_player.toggleRepeat();
    });
}

bool MprisService::shuffle() const
{
    return m_player.shuffles();
}

void MprisService::setShuffle(bool on)
{
    runCommand(QStringLiteral("Shuffle"), [this, on] {
        if (m_player.shuffles() != on)
            m_player.toggleShuffle();
    });
}

QString MprisService::trackId() const
{
    // The number outlives the track, so a closed device has to be checked as well.
    if (m_trackNumber == 0 || !m_player.isOpen())
        return noTrack;
    return trackIdPrefix + QString::number(m_trackNumber);
}

QVariantMap MprisService::metadata() const
{
    const QString id = trackId();
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id))}};
    // m_tags and m_trackPath still describe the last track after the device is closed, so they
    // must not be reached then.
    if (id == noTrack)
        return map;
    // Widened before multiplying: an hour is 3600000 ms, and 3600000000 does not fit in an
    // int32_t.
    map.insert(QStringLiteral("mpris:length"), qlonglong(trackLengthMs()) * 1000);
    // The stream's own words where it has them, else the file's name.
    map.insert(QStringLiteral("xesam:title"),
               m_tags.title.isEmpty() ? DesktopText(QString::fromUtf8(RowName(m_trackPath)))
                                      : m_tags.title);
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
    return m_player.volume() / 1000.0;
}

void MprisService::setVolume(double volume)
{
    // Bounded first, then scaled to the player's 0 .. 1000: 0.4567 gives 457, and 1.5 gives 1000.
    const int value = qRound(qBound(0.0, volume, 1.0) * 1000);
    runCommand(QStringLiteral("Volume"), [this, value] { m_player.setVolume(value); });
}

qint64 MprisService::position() const
{
    return qint64(positionMs()) * 1000;
}

bool MprisService::canGoNext() const
{
    return m_player.fileCount() > 0 && m_player.selectedRow() >= 0;
}

bool MprisService::canGoPrevious() const
{
    return canGoNext();
}

bool MprisService::canPlay() const
{
    return m_player.fileCount() > 0;
}

bool MprisService::canPause() const
{
    // True for a paused entry too, though pause() then changes nothing.
    return m_player.playbackStatus() != Status::Stopped;
}

bool MprisService::canSeek() const
{
    // The device is asked last, and a length it cannot give reads as 0, which rules out seeking.
    return canPause() && m_player.isSeekable() && trackLengthMs() > 0;
}

// Property reads are no commands: a device that cannot answer reads as 0, with no
// message box for a question the user did not ask.
int32_t MprisService::trackLengthMs() const
{
    try {
        return m_player.isOpen() ? m_player.trackLength() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

int32_t MprisService::positionMs() const
{
    try {
        return m_player.isOpen() ? m_player.position() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}
