// The choice of audio sink: the Pulse sound server when one is there, ALSA
// otherwise.

#include "core/filehandle.h"
#include "playback/audiosinkselector.h"

#include <cstring>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// What a test row puts where a server's socket is looked for. The kinds differ in whether the path
// exists and whether a connection to it would be accepted.
enum class Socket {
    None,      // nothing at the path
    Listening, // a server accepts connections there
    Stale,     // the socket file of a server that has gone
    PlainFile, // a regular file of that name
};

// Puts at path what kind says; the returned handle keeps a listening socket open.
FileHandle makeSocket(const QByteArray &path, Socket kind)
{
    if (kind == Socket::None)
        return {};
    if (kind == Socket::PlainFile) {
        QFile file(QFile::decodeName(path));
        // Opening creates the empty file, and it is closed when the QFile goes out of scope.
        file.open(QIODevice::WriteOnly);
        return {};
    }
    FileHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is never written, so the path stays terminated;
    // it has to fit in sun_path to be bound under its full name.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and listening makes connections succeed; nobody needs to
    // accept them, since they wait in the queue.
    if (!socket.isValid() ||
        ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(socket.fd(), 4) != 0)
        qFatal("cannot listen at %s", path.constData());
    // Closing does not remove the socket file, so the path remains but connections to it are
    // refused.
    if (kind == Socket::Stale)
        socket.close();
    return socket;
}

} // namespace

// Lets QtTest hold this enum in a data column.
Q_DECLARE_METATYPE(Socket)

class TestAudioSinkSelector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosesPulseOnlyWithAServer_data();
    void choosesPulseOnlyWithAServer();
};

void TestAudioSinkSelector::choosesPulseOnlyWithAServer_data()
{
    QTest::addColumn<QByteArray>("pulseServer");
    QTest::addColumn<bool>("runtimeDirSet");
    QTest::addColumn<Socket>("userSocket");
    QTest::addColumn<Socket>("systemSocket");
    QTest::addColumn<QByteArray>("sink");

    const QByteArray pulse = "pulsesink";
    const QByteArray alsa = "alsasink";
    QTest::newRow("nothing") << QByteArray() << true << Socket::None << Socket::None << alsa;
    // A named server decides by itself: pulsesink is expected though neither socket exists.
    QTest::newRow("server named") << QByteArray("unix:/nowhere/native") << true << Socket::None
                                  << Socket::None << pulse;
    // A name of spaces alone counts as none.
    QTest::newRow("blank server name")
        << QByteArray("  ") << true << Socket::None << Socket::None << alsa;
    QTest::newRow("user's server")
        << QByteArray() << true << Socket::Listening << Socket::None << pulse;
    // The file being there is not enough; a server has to answer.
    QTest::newRow("user's server gone")
        << QByteArray() << true << Socket::Stale << Socket::None << alsa;
    QTest::newRow("plain file as socket")
        << QByteArray() << true << Socket::PlainFile << Socket::None << alsa;
    // A server does listen at the user's path, but without the runtime folder nothing points to
    // it.
    QTest::newRow("no runtime folder")
        << QByteArray() << false << Socket::Listening << Socket::None << alsa;
    QTest::newRow("system-wide server")
        << QByteArray() << true << Socket::None << Socket::Listening << pulse;
    QTest::newRow("system-wide server gone")
        << QByteArray() << true << Socket::None << Socket::Stale << alsa;
}

void TestAudioSinkSelector::choosesPulseOnlyWithAServer()
{
    QFETCH(QByteArray, pulseServer);
    QFETCH(bool, runtimeDirSet);
    QFETCH(Socket, userSocket);
    QFETCH(Socket, systemSocket);
    QFETCH(QByteArray, sink);

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray runtimeDir = QFile::encodeName(dir.path()) + "/run";
    // The folder has to exist first, because bind does not create missing directories.
    QVERIFY(QDir().mkpath(QFile::decodeName(runtimeDir + "/pulse")));
    const QByteArray systemPath = QFile::encodeName(dir.path()) + "/system-native";
    // Both handles are kept until the check below is done: closing one earlier would turn a
    // listening server into one that has gone.
    const FileHandle user = makeSocket(runtimeDir + "/pulse/native", userSocket);
    const FileHandle system = makeSocket(systemPath, systemSocket);

    // Filled in by hand with paths under the temporary directory, so a sound server running on the
    // test machine does not change the result.
    AudioSinkSelector::Environment environment;
    environment.pulseServer = pulseServer;
    environment.runtimeDir = runtimeDirSet ? runtimeDir : QByteArray();
    environment.systemSocket = systemPath;
    QCOMPARE(AudioSinkSelector::sinkFor(environment), sink);
}

// Runs without a display, as only a core application is created.
QTEST_GUILESS_MAIN(TestAudioSinkSelector)
#include "tst_audiosinkselector.moc"
