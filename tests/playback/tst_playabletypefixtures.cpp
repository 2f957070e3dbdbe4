// Every type of the table of playable types has a generated fixture here, whose
// content (not its name) the system's MIME database takes for one of the row's
// MIME types: a type is not added to the table without a file of it to test
// with, nor with MIME types its files are not.
#include "filetype/playabletypes.h"
#include "mediafixtures.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// The fixture of each extension; a new type of the table gets its row here.
std::optional<MediaKind> fixtureKindFor(const QString &extension)
{
    static const QList<std::pair<QString, MediaKind>> kinds{
        {QStringLiteral("mp3"), MediaKind::Mp3Cbr}, {QStringLiteral("wma"), MediaKind::Wma},
        {QStringLiteral("wav"), MediaKind::Wav},    {QStringLiteral("mpg"), MediaKind::Mpg},
        {QStringLiteral("flac"), MediaKind::Flac},  {QStringLiteral("ogg"), MediaKind::Vorbis},
        {QStringLiteral("opus"), MediaKind::Opus},  {QStringLiteral("m4a"), MediaKind::M4a},
    };
    for (const auto &[known, kind] : kinds) {
        if (known == extension)
            return kind;
    }
    return std::nullopt;
}

// `a` is `b`, or one of them a kind of the other (a WMA file's content is ASF).
bool related(const QMimeType &a, const QMimeType &b)
{
    return a == b || a.inherits(b.name()) || b.inherits(a.name());
}

} // namespace

class TestPlayableTypeFixtures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fixtureIsOfTheRowsType_data();
    void fixtureIsOfTheRowsType();

private:
    QTemporaryDir m_dir;
};

void TestPlayableTypeFixtures::fixtureIsOfTheRowsType_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("mimeTypes");
    for (const PlayableType &type : PlayableTypes()) {
        for (const QString &extension : type.extensionList())
            QTest::newRow(qPrintable(extension)) << extension << type.mimeTypeList();
    }
}

void TestPlayableTypeFixtures::fixtureIsOfTheRowsType()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, mimeTypes);

    const std::optional<MediaKind> kind = fixtureKindFor(extension);
    QVERIFY2(kind, qPrintable(QStringLiteral("no fixture for *.") + extension));
    // Named without the extension, so that only the content tells the type.
    MAKE_FIXTURE(path, makeTone(m_dir.path(), "tone-" + extension.toLatin1(), *kind, 300));

    const QMimeDatabase database;
    const QMimeType found =
        database.mimeTypeForFile(QFile::decodeName(path), QMimeDatabase::MatchContent);
    const bool ofTheRow = std::ranges::any_of(mimeTypes, [&](const QString &name) {
        return related(found, database.mimeTypeForName(name));
    });
    QVERIFY2(ofTheRow, qPrintable(QStringLiteral("the content is %1, the row says %2")
                                      .arg(found.name(), mimeTypes.join(u' '))));
}

QTEST_GUILESS_MAIN(TestPlayableTypeFixtures)
#include "tst_playabletypefixtures.moc"
