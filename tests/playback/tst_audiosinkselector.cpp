// The choice of audio sink: the Pulse sound server wherever the Pulse client
// library finds one, ALSA only when none answers.

#include "playback/audiosinkselector.h"
#include "privatesoundserver.h"

#include <cstring>
#include <optional>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Where the test's server is made known to the client library.
enum class Announce {
    Nowhere,            // the server runs, but nothing points at it
    ServerVariable,     // $PULSE_SERVER
    RuntimePath,        // $PULSE_RUNTIME_PATH holds its socket
    UserRuntimeDir,     // $XDG_RUNTIME_DIR/pulse holds its socket
    ClientConf,         // client.conf's default-server
    ServerVariableGone, // $PULSE_SERVER names the socket of a server that has gone
    RuntimePathGone,    // $PULSE_RUNTIME_PATH holds the socket of a server that has gone
};

const char *const kVariables[] = {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR",
                                  "PULSE_CLIENTCONFIG", "DISPLAY"};

// The socket file a server that has gone leaves behind.
bool makeStaleSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr *>(&address),
                                             sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

} // namespace

Q_DECLARE_METATYPE(Announce)

class TestAudioSinkSelector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void choosesPulseWhereTheClientLibraryFindsAServer_data();
    void choosesPulseWhereTheClientLibraryFindsAServer();

private:
    void writeClientConf(const QByteArray &lines);

    QTemporaryDir m_dir;
    std::optional<PrivateSoundServer> m_server;
};

void TestAudioSinkSelector::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Nothing of the user's own set-up is read.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    m_server.emplace();
    if (!m_server->isRunning())
        QSKIP(qPrintable(QStringLiteral("no private sound server: %1").arg(m_server->failure())));
}

void TestAudioSinkSelector::cleanup()
{
    for (const char *name : kVariables)
        qunsetenv(name);
}

// The client library's own configuration, never autospawning a server.
void TestAudioSinkSelector::writeClientConf(const QByteArray &lines)
{
    const QString path = m_dir.filePath(QStringLiteral("client.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write("autospawn = no\n" + lines) > 0);
    file.close();
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(path));
}

void TestAudioSinkSelector::choosesPulseWhereTheClientLibraryFindsAServer_data()
{
    QTest::addColumn<Announce>("announce");
    QTest::addColumn<QByteArray>("sink");

    QTest::newRow("nothing points at it") << Announce::Nowhere << QByteArray("alsasink");
    QTest::newRow("PULSE_SERVER") << Announce::ServerVariable << QByteArray("pulsesink");
    QTest::newRow("PULSE_RUNTIME_PATH") << Announce::RuntimePath << QByteArray("pulsesink");
    QTest::newRow("XDG_RUNTIME_DIR") << Announce::UserRuntimeDir << QByteArray("pulsesink");
    QTest::newRow("client.conf") << Announce::ClientConf << QByteArray("pulsesink");
    QTest::newRow("PULSE_SERVER gone") << Announce::ServerVariableGone << QByteArray("alsasink");
    QTest::newRow("PULSE_RUNTIME_PATH gone") << Announce::RuntimePathGone << QByteArray("alsasink");
}

void TestAudioSinkSelector::choosesPulseWhereTheClientLibraryFindsAServer()
{
    QFETCH(Announce, announce);
    QFETCH(QByteArray, sink);

    // A runtime folder whose server has gone, for whatever is not announced.
    const QByteArray empty = QFile::encodeName(m_dir.path()) + "/empty";
    QVERIFY(QDir().mkpath(QFile::decodeName(empty + "/pulse")));
    if (!QFile::exists(QFile::decodeName(empty + "/pulse/native")))
        QVERIFY(makeStaleSocket(empty + "/pulse/native"));
    qputenv("XDG_RUNTIME_DIR", empty);
    writeClientConf({});
    const QByteArray runtime = m_server->runtimeDir();
    switch (announce) {
    case Announce::Nowhere:
        break;
    case Announce::ServerVariable:
        qputenv("PULSE_SERVER", m_server->address());
        break;
    case Announce::RuntimePath:
        qputenv("PULSE_RUNTIME_PATH", runtime + "/pulse");
        break;
    case Announce::UserRuntimeDir:
        qputenv("XDG_RUNTIME_DIR", runtime);
        break;
    case Announce::ClientConf:
        writeClientConf("default-server = " + m_server->address() + "\n");
        break;
    case Announce::ServerVariableGone:
        qputenv("PULSE_SERVER", "unix:" + empty + "/pulse/native");
        break;
    case Announce::RuntimePathGone:
        qputenv("PULSE_RUNTIME_PATH", empty + "/pulse");
        break;
    }
    QCOMPARE(AudioSinkSelector::chooseSink(), sink);
}

QTEST_GUILESS_MAIN(TestAudioSinkSelector)
#include "tst_audiosinkselector.moc"
