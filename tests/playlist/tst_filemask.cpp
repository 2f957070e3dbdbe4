/*
 * Checks FileMask with a table of masks and names covering wildcards, alternatives joined by ';',
 * case folding and bytes that are not UTF-8. Qt Test calls matches() once per row of
 * matches_data(), and a fresh mask is prepared each time. preparedMaskIsReusable() does the
 * reverse: it holds one mask over several names, so anything a match left behind would upset the
 * next.
 */
#include "playlist/filemask.h"

#include <QTest>

class TestFileMask : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data();
    void matches();
    void preparedMaskIsReusable();
};

void TestFileMask::matches_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("expected");

    // The literals reach QByteArray through a C string and end at the first zero byte, so a row
    // written this way cannot hold a name with a zero byte inside.
    const auto row = [](const char *tag, const QByteArray &mask, const QByteArray &name,
                        bool expected) { QTest::newRow(tag) << mask << name << expected; };

    // Star, and letters without regard to case.
    row("plain", "*.mp3", "song.mp3", true);
    row("upper-case name", "*.mp3", "Song.MP3", true);
    row("upper-case mask", "*.MP3", "song.mp3", true);
    row("mixed case", "*.wma", "Track 01.WmA", true);
    row("other extension", "*.mp3", "song.mp4", false);
    row("extension then more", "*.mp3", "song.mp3.txt", false);
    row("extension only", "*.mp3", ".mp3", true);
    row("no full stop", "*.mp3", "mp3", false);
    // If the star takes just "a", the text ".b.mp3" is left over. The matcher has to go back and
    // let the star take "a.mp3.b".
    row("last match wins", "*.mp3", "a.mp3.b.mp3", true);
    row("near miss at end", "*.mp3", "a.mp33", false);
    row("star alone", "*", "anything at all", true);
    row("double star", "**.mp3", "x.mp3", true);
    row("stars between", "*a*b*c", "xaybzc", true);
    row("stars between, last missing", "*a*b*c", "xaybz", false);
    row("literal mask", "song.mp3", "SONG.mp3", true);
    row("literal mask, longer name", "song.mp3", "song.mp3x", false);
    row("star matches line break", "*.mp3", "a\nb.mp3", true);

    // Question mark: exactly one character.
    row("question mark", "?.mp3", "a.mp3", true);
    row("question mark, two", "?.mp3", "ab.mp3", false);
    row("question mark, none", "?.mp3", ".mp3", false);
    row("question mark inside", "a?c", "abc", true);
    row("question mark inside, missing", "a?c", "ac", false);
    row("question mark and star", "?*.mp3", "x.mp3", true);
    row("question mark and star, none", "?*.mp3", ".mp3", false);

    // The empty mask matches nothing.
    row("empty mask", "", "song.mp3", false);
    row("empty mask, empty name", "", "", false);

    // Patterns joined by ';': any one of them.
    row("joined, first", "*.mp3;*.ogg", "a.MP3", true);
    row("joined, last", "*.mp3;*.wma;*.ogg", "b.Ogg", true);
    row("joined, none", "*.mp3;*.ogg", "c.wav", false);
    row("joined, each whole", "*.mp3;*.ogg", "d.mp3;e.ogg", true);
    // The ';' splits the mask into "a" and "b", and neither equals the whole three-character name.
    row("joined, not the join", "a;b", "a;b", false);
    row("joined, an empty one matches nothing", "*.mp3;", "", false);
    row("only joins", ";;", ";;", false);
    row("joined, cyrillic", "*.mp3;пісня*", "ПІСНЯ.wav", true);

    // UTF-8: case folded for Cyrillic and other scripts, '?' takes one character.
    row("cyrillic name", "*.mp3", "Пісня.MP3", true);
    row("cyrillic mask, upper-case name", "пісня*", "ПІСНЯ 01.mp3", true);
    row("ukrainian letters", "*ї*є*ґ*", "ЇЖАК ЄНОТ ҐАНОК.wav", true);
    row("cyrillic mismatch", "пісня*", "ПЕСНЯ.mp3", false);
    row("question mark is one letter", "?.mp3", "ї.mp3", true);
    row("two question marks, one letter", "??.mp3", "ї.mp3", false);
    row("latin letters with marks", "über*.mp3", "ÜBER Ä.Mp3", true);
    row("greek", "σ*", "Σοφία.mp3", true);
    // One character in four bytes, and a surrogate pair in UTF-16. Counting bytes or UTF-16 units
    // would need more than one '?'.
    row("four-byte character", "?.mp3", "\xf0\x9f\x8e\xb5.mp3", true);

    // Not valid UTF-8: compared byte by byte, ASCII letters folded.
    row("invalid name, ascii mask", "*.mp3", "\xff\xfe.MP3", true);
    // C7 opens a two-byte sequence but E0 cannot continue it, so the name is not UTF-8 and each of
    // the two bytes needs its own '?'.
    row("windows-1251 name, one byte per ?", "??.mp3", "\xc7\xe0.mp3", true);
    row("windows-1251 name, too few ?", "?.mp3", "\xc7\xe0.mp3", false);
    row("overlong form is invalid", "??.mp3", "\xc0\x80.mp3", true);
    row("encoded surrogate is invalid", "???.mp3", "\xed\xa0\x80.mp3", true);
    // D0 lacks its second byte, since 'x' cannot be one. The '?' takes D0 alone and the 'x' is
    // still there to match.
    row("truncated sequence is invalid", "?x", "\xd0x", true);
    row("invalid name, same bytes as mask", "П*", "\xd0\x9f\xff", true);
    // The small letter is D0 BF in the mask and the capital is D0 9F in the name. Compared as
    // bytes they differ.
    row("invalid name, no folding beyond ascii", "п*", "\xd0\x9f\xff", false);
    // The literal is split because a hex escape swallows all hex digits after it: "\xffabc" would
    // be read as one oversized escape.
    row("invalid mask", "\xff*",
        "\xff"
        "abc",
        true);
    row("invalid mask, other byte", "\xff*",
        "\xfe"
        "abc",
        false);
}

void TestFileMask::matches()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, name);
    QFETCH(bool, expected);

    const FileMask prepared(mask);
    QCOMPARE(prepared.matches(name), expected);
    // Emptiness goes by the mask's text: ";;" matches nothing, yet it does not count as empty.
    QCOMPARE(prepared.isEmpty(), mask.isEmpty());
    QCOMPARE(prepared.pattern(), mask);
}

void TestFileMask::preparedMaskIsReusable()
{
    // One prepared mask over names of every kind, in a row, and over a name longer than
    // the matcher's stack buffer.
    const FileMask mask("*я.mp3");
    QVERIFY(mask.matches(QByteArray("Пісня.mp3")));
    QVERIFY(!mask.matches(QByteArray("song.mp3")));
    // A name compared byte by byte comes between two valid ones; the next line shows that letter
    // folding still works after it.
    QVERIFY(!mask.matches(QByteArray("\xff.mp3")));
    QVERIFY(mask.matches(QByteArray("ПІСНЯ.MP3")));
    QByteArray longName;
    // The letter takes two bytes, so the name has 600 bytes before its ending.
    for (int i = 0; i < 300; ++i)
        longName += "ж";
    QVERIFY(mask.matches(longName + "Я.mp3"));
    QVERIFY(!mask.matches(longName + ".mp3"));
}

QTEST_APPLESS_MAIN(TestFileMask)
#include "tst_filemask.moc"
