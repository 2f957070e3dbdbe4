/*
 * Runs a pulseaudio process in a temporary folder and looks at it from outside. The constructor
 * and restart() go through start(), which launches the program and polls its socket until a
 * connection is taken; m_failure holds the outcome of that last start. The queries run pactl
 * against address() and parse its text, and record() uses parec on the null sink's monitor. They
 * block the calling thread until the helper ends or a time limit passes, and report trouble by -1
 * or an empty result.
 */
#include "privatesoundserver.h"

#include <csignal>
#include <cstring>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

PrivateSoundServer::PrivateSoundServer(const QByteArray &nullSinkArguments)
    : m_sinkArguments(nullSinkArguments)
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("pulse")) ||
        !QDir(m_dir.path()).mkpath(QStringLiteral("server"))) {
        m_failure = QStringLiteral("cannot make a folder for the server");
        return;
    }
    start();
}

void PrivateSoundServer::start()
{
    // A restart that succeeds must not keep the failure of an earlier start, since isRunning()
    // looks only at this string.
    m_failure.clear();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("pulseaudio not found (package pulseaudio)");
        return;
    }
    // The server's own home, so that it reads and writes nothing of the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.filePath(QStringLiteral("server"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    // PrivateServerCase sets PULSE_SERVER in this process, so on a restart the server would
    // otherwise inherit its own address.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(environment);
    // A test that crashes must not leave the server behind.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Errors go to the same stream as normal output, so that readAll() below can put them into the
    // failure text.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default startup script, so that only the two modules named here are loaded; an
    // idle time of -1 keeps the server up while no client is connected.
    m_server.start(program,
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
                        .arg(QString::fromLocal8Bit(socketPath())),
                    QStringLiteral("-L"),
                    QStringLiteral("module-null-sink %1 sink_name=null")
                        .arg(QString::fromLocal8Bit(m_sinkArguments))});
    if (!m_server.waitForStarted(5000)) {
        m_failure = QStringLiteral("pulseaudio did not start: %1").arg(m_server.errorString());
        return;
    }
    // waitForStarted() tells only that the process exists; its socket appears some time later.
    if (!waitForSocket())
        m_failure = QStringLiteral("pulseaudio made no socket within 10 s: %1")
                        .arg(QString::fromLocal8Bit(m_server.readAll()));
}

void PrivateSoundServer::kill()
{
    // m_failure is left alone, so isRunning() still tells of the last start; a dead server shows
    // in playingStreams() returning -1.
    m_server.kill();
    m_server.waitForFinished(5000);
}

void PrivateSoundServer::freeze()
{
    // processId() is 0 when no process runs, and kill() with pid 0 would signal the test's own
    // process group.
    if (m_server.processId() > 0)
        ::kill(pid_t(m_server.processId()), SIGSTOP);
}

void PrivateSoundServer::thaw()
{
    if (m_server.processId() > 0)
        ::kill(pid_t(m_server.processId()), SIGCONT);
}

void PrivateSoundServer::restart()
{
    kill();
    // The dead server's socket file is replaced by the new server's.
    start();
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // A process stopped by freeze() acts on SIGTERM only once it is continued, so without thaw()
    // this waits the full 5 s before SIGKILL, which ends a stopped process too.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QByteArray PrivateSoundServer::runtimeDir() const
{
    return QFile::encodeName(m_dir.path());
}

QByteArray PrivateSoundServer::address() const
{
    return "unix:" + socketPath();
}

QByteArray PrivateSoundServer::socketPath() const
{
    return runtimeDir() + "/pulse/native";
}

int PrivateSoundServer::playingStreams() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // A pactl that is missing, hangs for 10 s or cannot reach the server gives -1, which keeps
    // these cases apart from 0 streams.
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

int PrivateSoundServer::clients() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")});
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return -1;
    return int(pactl.readAllStandardOutput().count('\n'));
}

QByteArrayList PrivateSoundServer::streamProperty(const QByteArray &name) const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return {};
    // Each property is a line `name = "value"`.
    const QByteArray prefix = name + " = \"";
    QByteArrayList values;
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
        const QByteArray property = line.trimmed();
        // For the name media.title the prefix is 15 characters long, so of the 17 characters in
        // media.title = "a" the middle 17 - 15 - 1 = 1 is kept: a.
        if (property.startsWith(prefix) && property.endsWith('"'))
            values += property.mid(prefix.size(), property.size() - prefix.size() - 1);
    }
    return values;
}

// The text after `prefix` of each line of the streams' listing that starts with it.
QByteArrayList PrivateSoundServer::sinkInputLines(const QByteArray &prefix) const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return {};
    QByteArrayList values;
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // The second trim drops the space after the label, so "Channel Map: mono" gives "mono".
        if (trimmed.startsWith(prefix))
            values += trimmed.mid(prefix.size()).trimmed();
    }
    return values;
}

QByteArrayList PrivateSoundServer::streamSampleSpecs() const
{
    return sinkInputLines("Sample Specification:");
}

QByteArrayList PrivateSoundServer::streamChannelMaps() const
{
    return sinkInputLines("Channel Map:");
}

QByteArray PrivateSoundServer::record(const QByteArray &format, int rate,
                                      const QByteArray &channelMap,
                                      const std::function<void()> &playing) const
{
    // parec writes to a file of its own, so that nothing has to read its
    // output while the test plays.
    const QString file = m_dir.filePath(QStringLiteral("recording.raw"));
    // A recording left by an earlier call would otherwise be returned as this one's if parec wrote
    // nothing.
    QFile::remove(file);
    QProcess parec;
    // The channel count comes from the map: front-left,front-right has one comma, hence 2
    // channels.
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("--device=null.monitor"), QStringLiteral("--latency-msec=5"),
                 QStringLiteral("--format=%1").arg(QString::fromLatin1(format)),
                 QStringLiteral("--rate=%1").arg(rate),
                 QStringLiteral("--channels=%1").arg(channelMap.count(',') + 1),
                 QStringLiteral("--channel-map=%1").arg(QString::fromLatin1(channelMap)),
                 QStringLiteral("--raw"), file});
    if (!parec.waitForStarted(5000))
        return {};
    // parec has started but may not be connected yet; without this pause the beginning of the
    // sound could be lost.
    QThread::msleep(300);
    playing();
    // The file is read only after parec has been told to end and given up to 5 s to finish writing
    // it.
    parec.terminate();
    parec.waitForFinished(5000);
    QFile recorded(file);
    if (!recorded.open(QIODevice::ReadOnly))
        return {};
    return recorded.readAll();
}

QList<int> PrivateSoundServer::streamIds() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--server=%1").arg(QString::fromLocal8Bit(address())),
                 QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    QList<int> ids;
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return ids;
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
        bool number = false;
        // The number is the first tab-separated field; the empty piece after the last newline
        // fails toInt() and is skipped.
        const int id = line.split('\t').value(0).toInt(&number);
        if (number)
            ids.append(id);
    }
    return ids;
}

bool PrivateSoundServer::waitForSocket()
{
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(10000)) {
        if (acceptsConnection())
            return true;
        if (m_server.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

bool PrivateSoundServer::acceptsConnection() const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath();
    // The structure starts zeroed and at most size - 1 bytes are copied, so the path keeps its
    // terminating null.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A real connection is tried because kill() leaves the socket file behind: on a restart the
    // file alone would pass for a ready server.
    const bool accepted =
        socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return accepted;
}
