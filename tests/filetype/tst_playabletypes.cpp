// The table of playable types and what is made from it: the playable-name
// check, the message that names the types, and the MIME types the system's
// MIME database gives each extension.
#include "filetype/playabletypes.h"

#include <QMimeDatabase>
#include <QSet>
#include <QTest>

// Checks the table from PlayableTypes() against the functions that use it and against the system's
// MIME database. Only playableFileName has fixed names of its own; the others walk the table, so a
// new row is covered without a new test. The tests share no state and can run in any order, but
// extensionsHaveTheRowsMimeTypes depends on the MIME data installed on the machine.
class TestPlayableTypes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playableFileName_data();
    void playableFileName();
    void everyExtensionOfTheTableIsPlayable();
    void rowsAreWellFormed();
    void extensionsHaveTheRowsMimeTypes();
    void extensionsText();
};

void TestPlayableTypes::playableFileName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("playable");

    QTest::newRow("mp3") << QByteArray("song.mp3") << true;
    QTest::newRow("capitals") << QByteArray("SONG.M4A") << true;
    QTest::newRow("mixed case") << QByteArray("a/b/Song.FlAc") << true;
    QTest::newRow("a path") << QByteArray("/music/x.opus") << true;
    // Nothing is required before the dot, so a hidden file named just ".ogg" counts as playable.
    QTest::newRow("only the extension") << QByteArray(".ogg") << true;
    QTest::newRow("not a type") << QByteArray("notes.txt") << false;
    QTest::newRow("a longer extension") << QByteArray("song.mp3x") << false;
    QTest::newRow("a shorter one") << QByteArray("song.mp") << false;
    QTest::newRow("a type, then more") << QByteArray("song.mp3.part") << false;
    // The last dot here belongs to the folder. A check that took the text after it without regard
    // to the slash would see "mp3/notes".
    QTest::newRow("a folder of a type's name") << QByteArray("dir.mp3/notes") << false;
    QTest::newRow("no dot") << QByteArray("mp3") << false;
    QTest::newRow("a dot at the end") << QByteArray("song.") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPlayableTypes::playableFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, playable);
    QCOMPARE(IsPlayableFileName(name), playable);
}

void TestPlayableTypes::everyExtensionOfTheTableIsPlayable()
{
    for (const PlayableType &type : PlayableTypes()) {
        for (const QString &extension : type.extensionList()) {
            // The table holds lower case only, so the upper-case path also shows that the check
            // ignores case for each type, not just for the samples above.
            for (const QString &name :
                 {QStringLiteral("a.") + extension, QStringLiteral("/m/a.") + extension.toUpper()})
                QVERIFY2(IsPlayableFileName(name.toUtf8()), qPrintable(name));
        }
    }
}

void TestPlayableTypes::rowsAreWellFormed()
{
    QVERIFY(!PlayableTypes().empty());
    // These sets live across all rows, so a mask, item or extension repeated in another row is
    // caught, not only one repeated within its own.
    QSet<QString> masks;
    QSet<QString> items;
    QSet<QString> extensions;
    for (const PlayableType &type : PlayableTypes()) {
        const QString mask = QString::fromUtf8(type.mask);
        const QStringList rowExtensions = type.extensionList();
        QVERIFY2(!rowExtensions.isEmpty(), type.mask);
        QVERIFY2(!type.mimeTypeList().isEmpty(), type.mask);
        // The mask is the first extension's, and the box's item starts with it.
        QCOMPARE(mask, QStringLiteral("*.") + rowExtensions.first());
        QVERIFY2(QString::fromUtf8(type.item).startsWith(mask), type.item);
        QVERIFY2(!masks.contains(mask), type.mask);
        QVERIFY2(!items.contains(QString::fromUtf8(type.item)), type.item);
        masks.insert(mask);
        items.insert(QString::fromUtf8(type.item));
        for (const QString &extension : rowExtensions) {
            QCOMPARE(extension, extension.toLower());
            QVERIFY2(!extensions.contains(extension), qPrintable(extension));
            extensions.insert(extension);
        }
    }
}

// The system's MIME database, not a list of ours, says what a name means.
void TestPlayableTypes::extensionsHaveTheRowsMimeTypes()
{
    const QMimeDatabase database;
    for (const PlayableType &type : PlayableTypes()) {
        for (const QString &extension : type.extensionList()) {
            // One name can belong to several MIME types. Each type of the row has to be among
            // them, but the database may know more than the row lists.
            QStringList known;
            for (const QMimeType &mime :
                 database.mimeTypesForFileName(QStringLiteral("a.") + extension))
                known += mime.name();
            for (const QString &mime : type.mimeTypeList()) {
                // Asked first, so that a type the database lacks is reported by its own name and
                // not as a mismatch. An alias passes this line but fails the next, because the
                // names collected above are the main ones.
                QVERIFY2(database.mimeTypeForName(mime).isValid(), qPrintable(mime));
                QVERIFY2(known.contains(mime),
                         qPrintable(QStringLiteral("%1: %2 not among %3")
                                        .arg(extension, mime, known.join(u' '))));
            }
        }
    }
}

void TestPlayableTypes::extensionsText()
{
    QStringList expected;
    for (const PlayableType &type : PlayableTypes())
        expected += type.extensionList();
    // The last extension is set apart because it follows the given word instead of a comma: three
    // of them would read "mp3, wma or wav".
    const QString last = expected.takeLast();
    QCOMPARE(PlayableExtensionsText(QStringLiteral(" or ")),
             expected.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
    // Today's table, as the import message shows it.
    QVERIFY(PlayableExtensionsText(QStringLiteral(" чи "))
                .startsWith(QStringLiteral("mp3, wma, wav, mpg, flac, ogg, opus")));
}

QTEST_GUILESS_MAIN(TestPlayableTypes)
#include "tst_playabletypes.moc"
