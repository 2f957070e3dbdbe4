// `cmake --install` of this build tree into a temporary prefix: the program, the
// desktop entry and the icon in the hicolor theme, and nothing else; the entry
// passes desktop-file-validate; the package settings list the runtime packages.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Installs the build tree once into a temporary prefix and then inspects the result. initTestCase
// runs the install, and the later tests read what it left under m_prefix, so they depend on its
// success and must not change the files there. The path constants and pngFile serve both the check
// that each file exists and the check that no other file does, so a newly installed file has to be
// added to both. The package test is the exception: it reads the CPack settings from the build
// tree, not from the prefix.
const QList<int> pngSizes{16, 22, 24, 32, 48, 64, 128, 256};
const QString desktopFile = QStringLiteral("share/applications/ostrel-player.desktop");
const QString svgFile = QStringLiteral("share/icons/hicolor/scalable/apps/ostrel-player.svg");

QString pngFile(int size)
{
    // arg() replaces every %1 at once, so a single call with 32 gives the folder 32x32.
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/ostrel-player.png").arg(size);
}

struct Run {
    // Stays at -1 when the program gave no exit code of its own, so a check for 0 fails in that
    // case too.
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and returns its exit code with stdout and stderr merged, so a failed
// check can print both. A program that cannot start, crashes or takes over two minutes gives -1,
// with the process's error text added after its output.
Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAll() + process.errorString().toUtf8()};
    return {process.exitCode(), process.readAll()};
}

// The key=value lines of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A group header switches reading on or off, so keys of other groups, such as desktop
        // actions, cannot overwrite those of the main entry.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void nothingElseIsInstalled();
    void desktopEntryValidates();
    void desktopEntryKeys_data();
    void desktopEntryKeys();
    void packageDepends_data();
    void packageDepends();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    // Lives as long as the test object, so all tests share one installation, and the folder is
    // removed with it.
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY2(m_prefix.isValid(), qPrintable(m_prefix.errorString()));
    // The macros must expand to string literals supplied by the build. If the check of the exit
    // code below fails, Qt Test skips the remaining tests.
    const Run install = run(QStringLiteral(OSTREL_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(OSTREL_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pngSize"); // 0: not a PNG

    QTest::newRow("program") << QStringLiteral("bin/ostrel-player") << 0;
    QTest::newRow("desktop entry") << desktopFile << 0;
    QTest::newRow("scalable icon") << svgFile << 0;
    for (const int size : pngSizes)
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size))) << pngFile(size) << size;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(int, pngSize);

    // The desktop entry matches none of the branches below, so here it is only checked to exist
    // and not be empty.
    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    if (path.startsWith(u"bin/")) {
        QVERIFY(info.isExecutable());
    } else if (path.endsWith(u".svg")) {
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<svg"));
    } else if (pngSize > 0) {
        QImage image;
        // Naming the format makes the load fail for a file that has the .png suffix but holds
        // another kind of image.
        QVERIFY(image.load(info.filePath(), "PNG"));
        QCOMPARE(image.size(), QSize(pngSize, pngSize));
        QVERIFY(image.hasAlphaChannel());
        // Painted, not empty: the middle is opaque, a corner is clear.
        QCOMPARE(qAlpha(image.pixel(pngSize / 2, pngSize / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

void TestInstall::nothingElseIsInstalled()
{
    // Three fixed files and eight icon sizes make eleven paths, relative to the prefix like those
    // collected below.
    QSet<QString> expected{QStringLiteral("bin/ostrel-player"), desktopFile, svgFile};
    for (const int size : pngSizes)
        expected.insert(pngFile(size));
    QSet<QString> found;
    // Hidden files count as well, while directories are not listed, so a stray empty folder would
    // go unnoticed.
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(QDir(m_prefix.path()).relativeFilePath(it.next()));
    QCOMPARE(found, expected);
}

void TestInstall::desktopEntryValidates()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it, so the machine running it must
    // have the tool.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
    const Run check = run(validator, {installed(desktopFile)});
    QVERIFY2(check.exitCode == 0, check.output.constData());
    // The validator can print warnings and still exit with 0, so any output at all counts as a
    // failure.
    QVERIFY2(check.output.trimmed().isEmpty(), check.output.constData());
}

void TestInstall::desktopEntryKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("Type") << "Type"
                          << "Application";
    QTest::newRow("Name") << "Name"
                          << "Ostrel Player 2.0";
    QTest::newRow("Exec") << "Exec"
                          << "ostrel-player";
    QTest::newRow("Icon") << "Icon"
                          << "ostrel-player";
    QTest::newRow("Categories") << "Categories"
                                << "AudioVideo;Audio;Player;";
    QTest::newRow("Terminal") << "Terminal"
                              << "false";
}

void TestInstall::desktopEntryKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QHash<QString, QString> entry = desktopEntry(installed(desktopFile));
    QVERIFY2(!entry.isEmpty(), qPrintable(installed(desktopFile)));
    // A key that is absent reads as an empty string, which differs from every expected value in
    // the table.
    QCOMPARE(entry.value(key), value);
    // The program and icon it names are the ones installed.
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + entry.value("Exec"))).isExecutable());
    QCOMPARE(QFileInfo(installed(svgFile)).completeBaseName(), entry.value("Icon"));
}

void TestInstall::packageDepends_data()
{
    QTest::addColumn<QString>("package");

    for (const char *package :
         {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-ugly",
          "gstreamer1.0-plugins-bad", "gstreamer1.0-libav", "gstreamer1.0-pulseaudio",
          "libgstreamer1.0-0", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6"})
        QTest::newRow(package) << QString::fromLatin1(package);
}

void TestInstall::packageDepends()
{
    QFETCH(QString, package);

    // This file is written when the build tree is configured, so a changed dependency list shows
    // up here only after configuring again.
    QFile config(QStringLiteral(OSTREL_BUILD_DIR "/CPackConfig.cmake"));
    QVERIFY2(config.open(QIODevice::ReadOnly), qPrintable(config.fileName()));
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the "re" delimiter.
    const QRegularExpression line(
        QStringLiteral(R"re(set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\))re"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(config.readAll()));
    QVERIFY(match.hasMatch());
    QStringList names;
    // Keeps the first word of each item, so "libqt6core6 (>= 6.2)" is compared as libqt6core6.
    // Comparing whole names also stops a longer package name from passing for a shorter one.
    for (const QString &item : match.captured(1).split(QLatin1Char(',')))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(package), qPrintable(match.captured(1)));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
