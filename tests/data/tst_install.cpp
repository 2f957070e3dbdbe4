// `cmake --install` of this build tree into a temporary prefix: the program, the
// desktop entry, the AppStream metainfo, the icon in the hicolor theme and the
// copyright, changelog and manual page, and nothing else; the entry passes
// desktop-file-validate and the metainfo appstreamcli; the package settings list
// the runtime packages, and the Debian package made of this tree holds the same
// files and passes lintian without an error or a warning.
#include "filetype/playabletypes.h"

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
#include <QXmlStreamReader>

namespace {

// Installs the build tree once into a temporary prefix, then checks what landed there by parsing
// the files and by running the system's own validators. initTestCase fills m_prefix, and the test
// functions that need the installed files only read them through installed(), so they don't depend
// on each other. run() starts the outside programs and desktopEntry() reads the entry's keys.
// debianPackage and packageDepends work from the build tree's CPack settings instead of the
// prefix. The paths and icon sizes below are shared by several tests, so a file added to the
// install has to be added here or in their lists too.
const QList<int> pngSizes{16, 22, 24, 32, 48, 64, 128, 256};
const QString desktopFile = QStringLiteral("share/applications/ostrel-player.desktop");
const QString svgFile = QStringLiteral("share/icons/hicolor/scalable/apps/ostrel-player.svg");
const QString metainfoFile = QStringLiteral("share/metainfo/ua.ostrel.player.metainfo.xml");
const QString copyrightFile = QStringLiteral("share/doc/ostrel-player/copyright");
const QString changelogFile = QStringLiteral("share/doc/ostrel-player/changelog.gz");
const QString manPage = QStringLiteral("share/man/man1/ostrel-player.1.gz");

// One arg() call fills both places of %1, so 48 gives the folder 48x48.
QString pngFile(int size)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/ostrel-player.png").arg(size);
}

// The exit code starts at -1, the same value run() gives for a program that did not end by itself,
// so comparing with 0 covers that case too.
struct Run {
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end and returns its exit code with all it printed. Callers show that
// output as the failure message, so a failing tool explains itself in the test log.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard error is joined to standard output: the validators' complaints are found whichever
    // of the two they are written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so a missing program, a
    // crash and a run longer than two minutes all come back as -1, with Qt's error text after
    // whatever was printed.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.readAll() + process.errorString().toUtf8()};
    return {process.exitCode(), process.readAll()};
}

// The key=value lines of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    // A file that cannot be opened gives an empty hash, the same as one without the group;
    // desktopEntryKeys checks for that before it compares values.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // Each line in brackets switches this on or off, so keys of a later group, such as an action
    // with its own Name or Exec, do not replace those of the main one.
    bool inEntry = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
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
    void keywordsNameEveryPlayableType_data();
    void keywordsNameEveryPlayableType();
    void metainfoValidates();
    void metainfoContent_data();
    void metainfoContent();
    void debianPackage();
    void packageDepends_data();
    void packageDepends();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    // Made with the test object and removed with it, so the installed tree lasts through all the
    // test functions.
    QTemporaryDir m_prefix;
};

// Qt Test calls this once before the first test function, and skips the others if it fails, so
// none of them has to ask whether the install worked.
void TestInstall::initTestCase()
{
    QVERIFY2(m_prefix.isValid(), qPrintable(m_prefix.errorString()));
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
    QTest::newRow("metainfo") << metainfoFile << 0;
    QTest::newRow("copyright") << copyrightFile << 0;
    QTest::newRow("changelog") << changelogFile << 0;
    QTest::newRow("manual page") << manPage << 0;
    QTest::newRow("scalable icon") << svgFile << 0;
    // The size goes along with the path, so the test knows what dimensions to expect without
    // reading them back out of the file name.
    for (const int size : pngSizes)
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size))) << pngFile(size) << size;
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(int, pngSize);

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
        // The format is named, so a file of another image format under a .png name does not pass.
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
    // The same files as the rows of installedFiles, as a set, because the directory walk promises
    // no order. A new installed file has to be added to both.
    QSet<QString> expected{QStringLiteral("bin/ostrel-player"),
                           desktopFile,
                           svgFile,
                           metainfoFile,
                           copyrightFile,
                           changelogFile,
                           manPage};
    for (const int size : pngSizes)
        expected.insert(pngFile(size));
    QSet<QString> found;
    // Hidden files are listed as well, so a stray dot file is noticed. Folders are not listed, so
    // an empty one would go unseen.
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(QDir(m_prefix.path()).relativeFilePath(it.next()));
    // Set equality works both ways: a missing file fails here just as an extra one does.
    QCOMPARE(found, expected);
}

void TestInstall::desktopEntryValidates()
{
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it, so the machine that runs it needs
    // the tool installed.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
    const Run check = run(validator, {installed(desktopFile)});
    QVERIFY2(check.exitCode == 0, check.output.constData());
    // The tool can print a warning and still exit with 0, so silence is required as well as
    // success.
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
    QTest::newRow("TryExec") << "TryExec"
                             << "ostrel-player";
    QTest::newRow("Name[uk]") << "Name[uk]"
                              << "Ostrel Player 2.0";
    QTest::newRow("GenericName[uk]") << "GenericName[uk]"
                                     << "Аудіопрогравач";
    QTest::newRow("Comment[uk]") << "Comment[uk]"
                                 << "Грає музику з одного постійного плейліста";
}

void TestInstall::desktopEntryKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QHash<QString, QString> entry = desktopEntry(installed(desktopFile));
    QVERIFY2(!entry.isEmpty(), qPrintable(installed(desktopFile)));
    // A missing key reads as an empty string, and no row expects an empty value, so absence fails
    // here too.
    QCOMPARE(entry.value(key), value);
    // The program and icon it names are the ones installed.
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + entry.value("Exec"))).isExecutable());
    // The base name of "ostrel-player.svg" is "ostrel-player". Icon has to be this bare name,
    // without folder or suffix, for the icon theme lookup to find it.
    QCOMPARE(QFileInfo(installed(svgFile)).completeBaseName(), entry.value("Icon"));
}

void TestInstall::keywordsNameEveryPlayableType_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("type");

    // The rows come from the program's own table, once for each language's key. A type added to
    // the table therefore fails here until both keyword lines of the desktop entry name it.
    for (const char *key : {"Keywords", "Keywords[uk]"}) {
        for (const PlayableType &type : PlayableTypes()) {
            for (const QString &extension : type.extensionList())
                QTest::addRow("%s %s", key, qPrintable(extension))
                    << QString::fromLatin1(key) << extension;
        }
    }
}

void TestInstall::keywordsNameEveryPlayableType()
{
    QFETCH(QString, key);
    QFETCH(QString, type);

    const QString keywords = desktopEntry(installed(desktopFile)).value(key);
    // The desktop entry format ends a list with a semicolon. The split below then leaves an empty
    // last item, which does no harm to the search.
    QVERIFY2(keywords.endsWith(QLatin1Char(';')), qPrintable(keywords));
    // Whole items are compared, not parts of the text, so a keyword "mp3x" would not count for
    // "mp3".
    QVERIFY2(keywords.split(QLatin1Char(';')).contains(type), qPrintable(keywords));
}

void TestInstall::metainfoValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    QVERIFY2(!validator.isEmpty(), "appstreamcli is missing (appstream)");
    // Without the network the result does not depend on the screenshot addresses being reachable.
    // The pedantic mode adds the mildest remarks, the ones marked P.
    const Run check = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      QStringLiteral("--pedantic"), installed(metainfoFile)});
    QVERIFY2(check.exitCode == 0, check.output.constData());
    // Remarks below an error need not change the exit code, so the output is searched for the mark
    // of each level.
    QVERIFY2(!check.output.contains("W:") && !check.output.contains("E:") &&
                 !check.output.contains("I:") && !check.output.contains("P:"),
             check.output.constData());
}

// What a software centre shows, read from the installed file by the XML's own
// rules: the same element in English and in Ukrainian, the desktop entry it
// launches, the README's screenshots, a release and the content rating.
void TestInstall::metainfoContent_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("lang"); // empty: untranslated
    QTest::addColumn<QString>("text"); // empty: present and not empty

    QTest::newRow("id") << "id"
                        << ""
                        << "ua.ostrel.player";
    QTest::newRow("launchable") << "launchable"
                                << ""
                                << "ostrel-player.desktop";
    QTest::newRow("name") << "name"
                          << ""
                          << "Ostrel Player 2.0";
    QTest::newRow("summary") << "summary"
                             << ""
                             << "";
    QTest::newRow("summary uk") << "summary"
                                << "uk"
                                << "";
    QTest::newRow("description") << "p"
                                 << ""
                                 << "";
    QTest::newRow("description uk") << "p"
                                    << "uk"
                                    << "";
    QTest::newRow("screenshot caption") << "caption"
                                        << ""
                                        << "";
    QTest::newRow("screenshot caption uk") << "caption"
                                           << "uk"
                                           << "";
    QTest::newRow("screenshot rows")
        << "image"
        << ""
        << "https://ostrel.example.org/screenshots/playing-row-and-missing-row.png";
    QTest::newRow("screenshot message")
        << "image"
        << ""
        << "https://ostrel.example.org/screenshots/saved-playlist-message.png";
    QTest::newRow("content rating") << "content_rating"
                                    << ""
                                    << "";
}

void TestInstall::metainfoContent()
{
    QFETCH(QString, element);
    QFETCH(QString, lang);
    QFETCH(QString, text);

    QFile file(installed(metainfoFile));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QXmlStreamReader xml(&file);
    QStringList found;
    while (!xml.atEnd()) {
        // Only the start of the wanted element is handled; other tokens are stepped over. Elements
        // are matched by name at any depth, so "name" would also match one nested in another
        // element.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != element)
            continue;
        // Without the attribute this is an empty string, which equals the empty lang of the
        // untranslated rows. A Ukrainian text therefore cannot satisfy an English row, nor the
        // other way round.
        const QString elementLang = xml.attributes().value(QLatin1String("xml:lang")).toString();
        const bool attribute = element == u"content_rating";
        // The content rating is told by its type attribute. The others are read as text, child
        // elements included, because markup inside a paragraph would otherwise be an error that
        // ends the reading.
        const QString value = attribute
                                  ? xml.attributes().value(QLatin1String("type")).toString()
                                  : xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (elementLang == lang)
            found << value.simplified();
    }
    // Malformed XML also ends the loop, so it has to be told apart from a real end before the
    // findings are judged.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(!found.isEmpty(), qPrintable(element + u' ' + lang));
    // A row with a text accepts it among several elements, as with the two screenshots; a row
    // without one looks at the first match only.
    if (text.isEmpty())
        QVERIFY(!found.first().isEmpty());
    else
        QVERIFY2(found.contains(text), qPrintable(found.join(u'|')));
    // The screenshots named are the README's own.
    if (element == u"image") {
        // The part after the last slash, such as "saved-playlist-message.png", is looked up in the
        // source tree, so renaming a picture there breaks this row.
        const QString name = text.section(QLatin1Char('/'), -1);
        QVERIFY(QFileInfo::exists(QStringLiteral(OSTREL_SOURCE_DIR "/docs/screenshots/") + name));
    }
}

// The package of this tree, made into a folder of the test's own: the files
// the install puts in place, and no lintian error.
void TestInstall::debianPackage()
{
    const QString cpack = QStringLiteral(OSTREL_CPACK_COMMAND);
    const QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run pack = run(cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                                 out.path(), QStringLiteral("--config"),
                                 QStringLiteral(OSTREL_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(pack.exitCode == 0, pack.output.constData());
    // The version and architecture are part of the name, so a new version needs a change here, and
    // a build for another architecture does not match it.
    const QString deb = out.filePath(QStringLiteral("ostrel-player_2.0_amd64.deb"));
    QVERIFY2(QFileInfo(deb).isFile(), pack.output.constData());

    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
    QVERIFY2(contents.exitCode == 0, contents.output.constData());
    // The package is made for the /usr prefix, while the paths above are relative to a prefix;
    // hence the "./usr/" that dpkg-deb's listing shows. One PNG size stands for the rest.
    for (const QString &path : {QStringLiteral("bin/ostrel-player"), desktopFile, metainfoFile,
                                svgFile, pngFile(48), copyrightFile, changelogFile, manPage})
        QVERIFY2(contents.output.contains(("./usr/" + path).toUtf8()), qPrintable(path));

    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    QVERIFY2(!lintian.isEmpty(), "lintian is missing");
    // lintian leaves its ELF index (a file "mldbm-elf-*") in the temporary
    // folder at every run; it gets one of ours, which goes with this test.
    const QTemporaryDir lintianTemp;
    QVERIFY(lintianTemp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), lintianTemp.path());
    const Run check = run(lintian, {deb}, environment);
    // The output is split first, so the pattern's ^ means the start of each line. Only errors and
    // warnings count; lintian's milder tags pass.
    const QStringList errors = QString::fromUtf8(check.output)
                                   .split(QLatin1Char('\n'))
                                   .filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    QVERIFY2(errors.isEmpty(), check.output.constData());
}

void TestInstall::packageDepends_data()
{
    QTest::addColumn<QString>("package");

    for (const char *package :
         {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-ugly",
          "gstreamer1.0-plugins-bad", "gstreamer1.0-libav", "gstreamer1.0-pulseaudio",
          "libgstreamer1.0-0", "libgstreamer-plugins-base1.0-0", "libqt6core6", "libqt6gui6",
          "libqt6widgets6", "libqt6dbus6"})
        QTest::newRow(package) << QString::fromLatin1(package);
}

void TestInstall::packageDepends()
{
    QFETCH(QString, package);

    QFile config(QStringLiteral(OSTREL_BUILD_DIR "/CPackConfig.cmake"));
    QVERIFY2(config.open(QIODevice::ReadOnly), qPrintable(config.fileName()));
    // The value is read from the generated CPack settings, up to the closing quote, so this needs
    // a configured build tree but no finished package.
    const QRegularExpression line(
        QStringLiteral(R"re(set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\))re"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(config.readAll()));
    QVERIFY(match.hasMatch());
    QStringList names;
    for (const QString &item : match.captured(1).split(QLatin1Char(',')))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(package), qPrintable(match.captured(1)));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
