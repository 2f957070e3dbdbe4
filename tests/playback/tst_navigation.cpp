// What play, previous and next choose from the list alone: the entry each
// starts (as a TargetLine, the first entry being 2), or that it resumes,
// stops or does nothing.
#include "playback/navigation.h"

#include <QTest>

namespace {

// Selects which of the three functions step() calls for a row of the table.
enum class Command { Play, Previous, Next };
using Kind = NavigationStep::Kind;

} // namespace

// Both enums travel through the test table as QVariant values, so addColumn and QFETCH need them
// declared as metatypes. The macro specialises a Qt template and has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Kind)

class TestNavigation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void step_data();
    void step();
};

void TestNavigation::step_data()
{
    // The columns must keep the order in which the loop below streams the values, and the names
    // and types that step() fetches.
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("selectedRow"); // -1: none
    QTest::addColumn<bool>("flag");       // play: paused; next: repeat; previous: unused
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("targetLine");

    const struct {
        const char *name;
        Command command;
        int fileCount;
        int selectedRow;
        bool flag;
        Kind kind;
        int targetLine;
    } rows[] = {
        {"play, empty list", Command::Play, 0, -1, false, Kind::Nothing, 0},
        {"play, one entry, no selection", Command::Play, 1, -1, false, Kind::Start, 2},
        {"play, three entries, no selection", Command::Play, 3, -1, false, Kind::Start, 2},
        {"play, selected row", Command::Play, 3, 1, false, Kind::Start, 3},
        {"play, paused", Command::Play, 3, 1, true, Kind::Resume, 0},
        {"play, paused, empty list", Command::Play, 0, -1, true, Kind::Resume, 0},
        {"previous, no selection", Command::Previous, 3, -1, false, Kind::Nothing, 0},
        {"previous, first row wraps to the last", Command::Previous, 3, 0, false, Kind::Start, 4},
        {"previous, middle row", Command::Previous, 3, 2, false, Kind::Start, 3},
        {"previous, one entry", Command::Previous, 1, 0, false, Kind::Start, 2},
        {"next, no selection", Command::Next, 3, -1, false, Kind::Nothing, 0},
        {"next, first row", Command::Next, 3, 0, false, Kind::Start, 3},
        {"next, next to last row", Command::Next, 3, 1, false, Kind::Start, 4},
        {"next, last row stops", Command::Next, 3, 2, false, Kind::Stop, 0},
        {"next, last row, repeat", Command::Next, 3, 2, true, Kind::Start, 2},
        {"next, one entry", Command::Next, 1, 0, false, Kind::Stop, 0},
        {"next, one entry, repeat", Command::Next, 1, 0, true, Kind::Start, 2},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.command << row.fileCount << row.selectedRow << row.flag
                                << row.kind << row.targetLine;
}

void TestNavigation::step()
{
    QFETCH(Command, command);
    QFETCH(int, fileCount);
    QFETCH(int, selectedRow);
    QFETCH(bool, flag);
    QFETCH(Kind, kind);
    QFETCH(int, targetLine);

    NavigationStep step;
    switch (command) {
    case Command::Play:
        // A paused track is resumed whatever the list holds, even when it is empty.
        step = StepForPlay(fileCount, selectedRow, flag);
        break;
    case Command::Previous:
        // Takes no flag: going back from the first row wraps without repeat, while next wraps from
        // the last row only with it.
        step = StepForPrevious(fileCount, selectedRow);
        break;
    case Command::Next:
        step = StepForNext(fileCount, selectedRow, flag);
        break;
    }
    QCOMPARE(step.kind, kind);
    // Compared for every kind, so a step that starts nothing must leave the line at 0.
    QCOMPARE(step.targetLine, targetLine);
}

// No application object is created, as the steps are worked out from plain numbers without an
// event loop.
QTEST_APPLESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
