// Find as you type: which rows hold a typed text (case folded as the name order
// folds it, Cyrillic included), the search going round from the selected row,
// and the worker that searches long lists while the window goes on.
#include "playlist/playlistmodel.h"
#include "playlist/rowfinder.h"
#include "playlist/rowtextmatcher.h"
#include "playlist/typeaheadfind.h"

#include "playlist/namefold.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

NameList namesOf(const QList<QByteArray> &names)
{
    NameList list;
    for (const QByteArray &name : names)
        list.append(name);
    return list;
}

// Six rows: "1. Alpha.mp3" … "6. Gamma ray.mp3".
const QList<QByteArray> sixNames{"Alpha.mp3", "Пісня про весну.ogg", "beta 7.flac",
                                 "ВЕСНА.mp3", "alphabet.wav",        "Gamma ray.mp3"};

// The plain way: the whole row text folded, the folded text looked for in it.
bool plainlyHolds(qsizetype row, const QByteArray &name, const QString &text)
{
    const auto folded = [](const QByteArray &utf8) {
        std::u32string out(size_t(utf8.size()), U'\0');
        out.resize(size_t(FoldUtf8(utf8.constData(), utf8.size(), out.data())));
        return out;
    };
    const std::u32string needle = folded(text.toUtf8());
    return folded(QByteArray::number(row + 1) + ". " + name).find(needle) != std::u32string::npos;
}

// Short strings of a few characters that fold alike or look alike.
QByteArray randomText(QRandomGenerator &random, int maxLength)
{
    static const QList<QByteArray> pieces{
        "a",  "A", "b", "1", "2", ".", " ", "б", "Б", "ї", "Ї", "k", "\xe2\x84\xaa",
        "ss", "ß", "9", "0"};
    QByteArray text;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

} // namespace

class TestTypeAheadFind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowMatches_data();
    void rowMatches();
    void findFrom_data();
    void findFrom();
    void agreesWithAPlainSearch();
    void numbersOfALongList_data();
    void numbersOfALongList();
    void searchByNumbersStops();
    void typing_data();
    void typing();
    void millionRowsOnTheWorker();
    void namesChangingUnderASearch();
    void anAnswerOnItsWayIsDropped_data();
    void anAnswerOnItsWayIsDropped();
};

void TestTypeAheadFind::rowMatches_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    QTest::newRow("Latin, other case") << 0 << QByteArray("Hello World.mp3") << "wORLD" << true;
    QTest::newRow("Latin, inside a word") << 0 << QByteArray("Hello World.mp3") << "llo w" << true;
    QTest::newRow("Cyrillic, capitals typed")
        << 0 << QByteArray("пісня про весну.mp3") << "ПРО ВЕС" << true;
    QTest::newRow("Cyrillic, small letters typed")
        << 0 << QByteArray("ЇЖАК і Ґава.mp3") << "їжак і ґ" << true;
    QTest::newRow("Latin letters do not match Cyrillic look-alikes")
        << 0 << QByteArray("Сосна.mp3") << "Cocha" << false;
    QTest::newRow("the number") << 11 << QByteArray("song.mp3") << "12" << true;
    QTest::newRow("the number's end, the dot and the name")
        << 11 << QByteArray("song.mp3") << "2. SO" << true;
    QTest::newRow("a dot and the name's start") << 11 << QByteArray("song.mp3") << ". s" << true;
    QTest::newRow("the number, then another name")
        << 11 << QByteArray("song.mp3") << "12. x" << false;
    QTest::newRow("the number's last digits and the dot")
        << 104 << QByteArray("song.mp3") << "05." << true;
    QTest::newRow("digits the number does not end in")
        << 4 << QByteArray("song.mp3") << "05." << false;
    QTest::newRow("digits inside the number") << 12344 << QByteArray("song.mp3") << "234" << true;
    QTest::newRow("a dot, then not the name's start")
        << 11 << QByteArray("song.mp3") << ".o" << false;
    QTest::newRow("digits of the name") << 0 << QByteArray("track 305.mp3") << "30" << true;
    QTest::newRow("not there") << 0 << QByteArray("Hello World.mp3") << "worlds" << false;
    QTest::newRow("a name that is not UTF-8")
        << 0 << QByteArray("\xff\xfe Mix.mp3") << "mix" << true;
    QTest::newRow("Kelvin sign folds to k") << 0
                                            << QByteArray("\xe2\x84\xaa"
                                                          "elvin.mp3")
                                            << "kelvin" << true;
}

void TestTypeAheadFind::rowMatches()
{
    QFETCH(int, row);
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(RowTextMatcher(text).rowMatches(row, name), matches);
}

void TestTypeAheadFind::findFrom_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");

    QTest::newRow("the selected row itself") << "alpha" << 0 << 0;
    QTest::newRow("the next row on") << "alpha" << 1 << 4;
    QTest::newRow("going round past the last row") << "alpha" << 5 << 0;
    QTest::newRow("Cyrillic, any case, from the selected row") << "ВеСн" << 2 << 3;
    QTest::newRow("Cyrillic, going round") << "весн" << 4 << 1;
    QTest::newRow("not across two names") << "mp3пі" << 0 << -1;
    QTest::newRow("a number") << "3." << 0 << 2;
    QTest::newRow("a number, going round") << "2." << 4 << 1;
    QTest::newRow("a digit in a name before a number") << "7" << 0 << 2;
    QTest::newRow("nowhere") << "omega" << 3 << -1;
    QTest::newRow("a selection past the end starts at the top") << "gamma" << 40 << 5;
}

void TestTypeAheadFind::findFrom()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, found);
    const NameList names = namesOf(sixNames);
    const std::atomic<bool> never{false};
    QCOMPARE(RowTextMatcher(text).findFrom(names, from, never), qsizetype(found));
}

// Random lists and texts: the row found is the one a plain search of each
// row's folded text finds first.
void TestTypeAheadFind::agreesWithAPlainSearch()
{
    QRandomGenerator random(26);
    const std::atomic<bool> never{false};
    for (int round = 0; round < 3300; ++round) {
        QList<QByteArray> rows;
        // Some lists long enough for numbers of four digits.
        const int count = round < 3000 ? 1 + random.bounded(14) : 1 + random.bounded(1200);
        for (int i = 0; i < count; ++i)
            rows.append(randomText(random, 6));
        const QString text = QString::fromUtf8(randomText(random, 3));
        const int from = random.bounded(count);
        qsizetype expected = -1;
        for (int i = 0; i < count && expected < 0 && !text.isEmpty(); ++i) {
            const int row = (from + i) % count;
            if (plainlyHolds(row, rows[row], text))
                expected = row;
        }
        const qsizetype found = RowTextMatcher(text).findFrom(namesOf(rows), from, never);
        if (found != expected)
            qWarning() << "rows" << rows << "text" << text << "from" << from;
        QCOMPARE(found, expected);
    }
}

void TestTypeAheadFind::numbersOfALongList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("found");

    QTest::newRow("a zero: 10") << "0" << 0 << 9;
    QTest::newRow("a zero from 11 on: 20") << "0" << 10 << 19;
    QTest::newRow("two zeros: 100") << "00" << 0 << 99;
    QTest::newRow("a leading zero: 105") << "05" << 0 << 104;
    QTest::newRow("12") << "12" << 0 << 11;
    QTest::newRow("12 from 13 on: 112") << "12" << 12 << 111;
    QTest::newRow("21 from 101 on: 121") << "21" << 100 << 120;
    QTest::newRow("12 from 1300 on: 1312") << "12" << 1299 << 1311;
    QTest::newRow("99 from 100 on: 199") << "99" << 99 << 198;
    QTest::newRow("99999") << "99999" << 0 << 99998;
    QTest::newRow("123456, the last row") << "123456" << 0 << 123455;
    QTest::newRow("1234 from 2001 on: 11234") << "1234" << 2000 << 11233;
    QTest::newRow("past the last row, round to 99999") << "99999" << 100000 << 99998;
    QTest::newRow("no number holds it") << "123457" << 0 << -1;
    QTest::newRow("longer than any number") << "123456789012" << 0 << -1;
    QTest::newRow("a number's end and the dot") << "456." << 0 << 455;
    QTest::newRow("a number's end and the dot, from 457 on") << "456." << 456 << 1455;
    QTest::newRow("a number's end and the dot, round") << "455." << 123455 << 454;
}

// Rows whose names hold no digit: only their numbers can hold the text.
void TestTypeAheadFind::numbersOfALongList()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, found);
    NameList names;
    for (int i = 0; i < 123456; ++i)
        names.append("x.mp3");
    const std::atomic<bool> never{false};
    QCOMPARE(RowTextMatcher(text).findFrom(names, from, never), qsizetype(found));
}

// A search that only row numbers can answer still gives way to a stop (a
// change of the names waits for it): rows with empty names, and a number's
// end with a dot and a name that no row has.
void TestTypeAheadFind::searchByNumbersStops()
{
    NameList names;
    for (int i = 0; i < 1000000; ++i)
        names.append("");
    const std::atomic<bool> stop{true};
    QCOMPARE(RowTextMatcher("7. z").findFrom(names, 0, stop), RowTextMatcher::stopped);
    const std::atomic<bool> never{false};
    QCOMPARE(RowTextMatcher("7. z").findFrom(names, 0, never), RowTextMatcher::noRow);
}

// Each row: keys in turn ("t:<text>" typed, "bs" Backspace, "next" F3, "esc",
// "pause": no key for longer than the pause), each with the row selected after
// it; then the status text at the end.
void TestTypeAheadFind::typing_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("status");

    QTest::newRow("letters gather, the row stays while it holds them")
        << QStringList{"t:a", "t:l", "t:p", "t:h", "t:a", "t:b"} << QList<int>{0, 0, 0, 0, 0, 4}
        << "Пошук: alphab";
    QTest::newRow("Cyrillic capitals")
        << QStringList{"t:П", "t:Р", "t:О"} << QList<int>{1, 1, 1} << "Пошук: ПРО";
    QTest::newRow("next match, and round again")
        << QStringList{"t:весн", "next", "next"} << QList<int>{1, 3, 1} << "Пошук: весн";
    QTest::newRow("no match keeps the selection")
        << QStringList{"t:gam", "t:x"} << QList<int>{5, 5} << "Не знайдено: gamx";
    QTest::newRow("Backspace after no match finds again")
        << QStringList{"t:betx", "bs"} << QList<int>{0, 2} << "Пошук: bet";
    QTest::newRow("Backspace to nothing ends the search")
        << QStringList{"t:b", "bs", "t:g"} << QList<int>{2, 2, 5} << "Пошук: g";
    QTest::newRow("Escape ends it: the next letter starts anew")
        << QStringList{"t:gam", "esc", "t:b"} << QList<int>{5, 5, 2} << "Пошук: b";
    QTest::newRow("a pause ends it")
        << QStringList{"t:alpha", "pause", "t:b"} << QList<int>{0, 0, 2} << "Пошук: b";
    QTest::newRow("a pause ends it, the status with it")
        << QStringList{"t:gam", "pause"} << QList<int>{5, 5} << "";
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    QTest::newRow("Backspace takes a character of two units whole")
        << QStringList{"t:a", "t:" + clef, "bs"} << QList<int>{0, 0, 0} << "Пошук: a";
    QTest::newRow("a long text is shown without half a character")
        << QStringList{"t:b" + clef + QString(23, u'a')} << QList<int>{0}
        << QStringLiteral("Не знайдено: \u2026") + QString(23, u'a');
    QTest::newRow("F3 after the end takes the text up again")
        << QStringList{"t:alpha", "esc", "next"} << QList<int>{0, 0, 4} << "Пошук: alpha";
}

void TestTypeAheadFind::typing()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, selected);
    QFETCH(QString, status);
    const NameList names = namesOf(sixNames);
    RowFinder finder(names);
    // Long enough that a slow machine does not end a search between two steps.
    constexpr auto pause = 1000ms;
    TypeAheadFind find(finder, pause);
    int row = 0;
    connect(&find, &TypeAheadFind::matched, this, [&](int found) { row = found; });
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &key = keys[i];
        if (key.startsWith("t:"))
            find.type(key.mid(2), row);
        else if (key == "bs")
            QVERIFY(find.backspace(row));
        else if (key == "next")
            find.findNext(row);
        else if (key == "esc")
            find.end();
        else if (key == "pause")
            QTRY_VERIFY_WITH_TIMEOUT(!find.isActive(), 5000);
        QTRY_VERIFY(!finder.isSearching());
        QCOMPARE(row, selected[i]);
    }
    QCOMPARE(find.statusText(), status);
    QCOMPARE(find.backspace(row), !status.isEmpty());
}

// A million rows are searched on the worker: far off, round past the end, and
// not at all; a search that follows at once is the only one answered.
void TestTypeAheadFind::millionRowsOnTheWorker()
{
    constexpr int count = 1000000;
    NameList names;
    names.reserve(count, qsizetype(count) * 24);
    for (int i = 0; i < count; ++i)
        names.append(i == 999990 ? QByteArray("Ялинка Blues.mp3")
                                 : "track " + QByteArray::number(i) + " song.mp3");
    RowFinder finder(names);
    QSignalSpy found(&finder, &RowFinder::found);
    const auto answer = [&](const QString &text, qsizetype from) {
        found.clear();
        finder.find(text, from);
        if (!found.wait(10000))
            return qsizetype(-2);
        return found.takeFirst().at(0).value<qsizetype>();
    };
    QCOMPARE(answer("ялинка b", 10), qsizetype(999990));
    QCOMPARE(answer("ЯЛИНКА", 999995), qsizetype(999990));
    QCOMPARE(answer("song.mp3x", 0), qsizetype(-1));
    QCOMPARE(answer("1000000.", 0), qsizetype(999999));
    QCOMPARE(answer("track 999998 s", 3), qsizetype(999998));

    found.clear();
    finder.find("no such name", 0);
    finder.find("blues", 0);
    QVERIFY(found.wait(10000));
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).value<qsizetype>(), qsizetype(999990));
}

// The model's names change while a search runs: the search starts again on the
// new names, and nothing of the old ones is answered.
void TestTypeAheadFind::namesChangingUnderASearch()
{
    constexpr int count = 1000000;
    PlaylistModel model;
    NameList names;
    for (int i = 0; i < count; ++i)
        names.append("track " + QByteArray::number(i) + ".mp3");
    model.setNames(std::move(names));
    RowFinder &finder = model.rowFinder();
    QSignalSpy found(&finder, &RowFinder::found);

    finder.find("needle", 10);
    model.appendNames({"a needle.mp3"});
    QVERIFY(found.wait(10000));
    QCOMPARE(found.takeFirst().at(0).value<qsizetype>(), qsizetype(count));

    finder.find("track 5.mp3", 0);
    NameList shorter;
    for (const char *name : {"x.mp3", "y.mp3", "track 5.mp3"})
        shorter.append(name);
    model.setNames(std::move(shorter));
    QVERIFY(found.wait(10000));
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).value<qsizetype>(), qsizetype(2));

    finder.find("track", 0);
    finder.cancel();
    QTest::qWait(100);
    QCOMPARE(found.size(), 1);
}

void TestTypeAheadFind::anAnswerOnItsWayIsDropped_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<qsizetype>("row");
    QTest::newRow("a newer search") << "search" << qsizetype(1);
    QTest::newRow("the names change") << "names" << qsizetype(0);
}

// The worker has answered, and its answer waits in the event queue, when a
// newer search or a change of the names comes: that answer is never given;
// the newer search, or the same one made again on the new names, answers alone.
void TestTypeAheadFind::anAnswerOnItsWayIsDropped()
{
    QFETCH(QString, then);
    QFETCH(qsizetype, row);
    PlaylistModel model;
    model.setNames(namesOf({"x.mp3", "y.mp3", "needle.mp3"}));
    RowFinder &finder = model.rowFinder();
    QSignalSpy found(&finder, &RowFinder::found);

    finder.find("needle", 0);
    // No event is taken meanwhile, so the answer (row 2) stays on its way.
    QThread::msleep(300);
    if (then == "search")
        finder.find("y.mp3", 0);
    else
        model.setNames(namesOf({"needle.mp3", "x.mp3"}));
    QVERIFY(found.wait(10000));
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).value<qsizetype>(), row);
}

QTEST_MAIN(TestTypeAheadFind)
#include "tst_typeaheadfind.moc"
