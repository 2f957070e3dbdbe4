// A burst of the bus's seeks and track steps, planned without a bus or a player.

#include "mpris/busstepplanner.h"

#include <QTest>

using Seeks = BusStepPlanner::Seeks;
using Plan = BusStepPlanner::Plan;
using Action = BusStepPlanner::Plan::Action;
using TrackStep = BusStepPlanner::TrackStep;

// Folds small bursts of bus calls into one value and checks the single step that value comes to.
// taken() runs a row's calls through withSeek() and withPosition() in order, and plan() sets the
// result against a fixed open track to choose a step and a target in milliseconds. Track steps are
// folded in the same way, one waiting step at a time. The tests share no state; only the order of
// calls within a row matters.
Q_DECLARE_METATYPE(TrackStep)

namespace {

const QString kOpen = QStringLiteral("/org/ostrel/player/track/3");
const QString kEarlier = QStringLiteral("/org/ostrel/player/track/2");

// One call of a burst: a SetPosition on `track` when it is set, else a Seek.
struct Call {
    // A signed offset for a Seek, an absolute position for a SetPosition; the plans made from it
    // count in milliseconds.
    qint64 microseconds;
    QString track;
};

Seeks taken(const QList<Call> &calls)
{
    Seeks seeks;
    for (const Call &call : calls) {
        // withSeek() is handed what was gathered so far and adds to it, while withPosition()
        // starts afresh, so a SetPosition discards whatever came before it.
        seeks = call.track.isEmpty() ? BusStepPlanner::withSeek(seeks, call.microseconds)
                                     : BusStepPlanner::withPosition(call.track, call.microseconds);
    }
    return seeks;
}

Call seekBy(qint64 microseconds)
{
    return {microseconds, {}};
}

Call setPosition(qint64 microseconds, const QString &track = kOpen)
{
    return {microseconds, track};
}

} // namespace

Q_DECLARE_METATYPE(QList<Call>)
Q_DECLARE_METATYPE(Plan)

namespace QTest {
// QCOMPARE finds this by overload when two plans differ and prints, for instance, "SeekTo 5500".
template <> char *toString(const Plan &plan)
{
    // Indexed by the action's numeric value, so the names must keep the enum's order and a new
    // action needs a name here.
    const char *names[] = {"Nothing", "SeekTo", "Next"};
    // QTest releases the text with delete[], which is what qstrdup's allocation calls for.
    return qstrdup(
        QByteArray(names[int(plan.action)]).append(' ').append(QByteArray::number(plan.ms)));
}
} // namespace QTest

class TestBusStepPlanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void burstOfSeeks_data();
    void burstOfSeeks();
    void hugeOffsetsAddUpWithoutOverflow();
    void trackStepBurstIsItsLatest_data();
    void trackStepBurstIsItsLatest();
};

// The open track is 10 s long and stands at 4 s.
void TestBusStepPlanner::burstOfSeeks_data()
{
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<Plan>("plan");
    QTest::newRow("nothing taken") << QList<Call>{} << Plan{};
    // 4000 ms + 1500 ms = 5500 ms.
    QTest::newRow("one seek ahead") << QList<Call>{seekBy(1'500'000)} << Plan{Action::SeekTo, 5500};
    // 1000 + 2000 - 500 = 2500 ms, added once to the 4000 ms.
    QTest::newRow("seeks add up") << QList<Call>{seekBy(1'000'000), seekBy(2'000'000),
                                                 seekBy(-500'000)}
                                  << Plan{Action::SeekTo, 6500};
    // 4000 - 9000 = -5000 ms, which is held to 0.
    QTest::newRow("seek back past the start")
        << QList<Call>{seekBy(-9'000'000)} << Plan{Action::SeekTo, 0};
    // 4000 + 6000 = 10000 ms is exactly the length, and a Seek that gets there already means the
    // next track.
    QTest::newRow("seek to the end goes on")
        << QList<Call>{seekBy(6'000'000)} << Plan{Action::Next, 0};
    QTest::newRow("seek past the end goes on")
        << QList<Call>{seekBy(60'000'000)} << Plan{Action::Next, 0};
    // A sum of zero still counts as a seek taken, unlike the empty burst, whose plan is to do
    // nothing.
    QTest::newRow("seek by nothing stays") << QList<Call>{seekBy(0)} << Plan{Action::SeekTo, 4000};
    QTest::newRow("set position") << QList<Call>{setPosition(2'000'000)}
                                  << Plan{Action::SeekTo, 2000};
    // The length itself is a valid SetPosition target; only a Seek reaching it moves on.
    QTest::newRow("set position to the end stays on the track")
        << QList<Call>{setPosition(10'000'000)} << Plan{Action::SeekTo, 10000};
    // One millisecond too far drops the call instead of clamping it to the end.
    QTest::newRow("set position past the end is stale")
        << QList<Call>{setPosition(10'001'000)} << Plan{};
    QTest::newRow("set position on another track is stale")
        << QList<Call>{setPosition(2'000'000, kEarlier)} << Plan{};
    QTest::newRow("the latest set position wins")
        << QList<Call>{setPosition(1'000'000), setPosition(7'000'000)}
        << Plan{Action::SeekTo, 7000};
    QTest::newRow("seeks before a set position are dropped")
        << QList<Call>{seekBy(3'000'000), setPosition(1'000'000)} << Plan{Action::SeekTo, 1000};
    // 1000 + 2000 + 500 = 3500 ms; the track's own 4000 ms plays no part once a position is set.
    QTest::newRow("seeks after a set position add to it")
        << QList<Call>{setPosition(1'000'000), seekBy(2'000'000), seekBy(500'000)}
        << Plan{Action::SeekTo, 3500};
    QTest::newRow("seeks after a set position carry it to the end")
        << QList<Call>{setPosition(9'000'000), seekBy(1'000'000)} << Plan{Action::Next, 0};
    // The later Seek belongs to the dropped position, so it must not be applied to the open track,
    // where it would lead to 5000 ms.
    QTest::newRow("seeks after a stale set position do nothing")
        << QList<Call>{setPosition(1'000'000, kEarlier), seekBy(1'000'000)} << Plan{};
}

void TestBusStepPlanner::burstOfSeeks()
{
    QFETCH(QList<Call>, calls);
    QFETCH(Plan, plan);
    const BusStepPlanner::Context context{kOpen, 10000, 4000};
    QCOMPARE(BusStepPlanner::plan(taken(calls), context), plan);
}

// Offsets of the largest size a call can carry are held to some 31 years each,
// and so is their sum.
void TestBusStepPlanner::hugeOffsetsAddUpWithoutOverflow()
{
    // 2^50 microseconds, the bound on either side of zero.
    const qint64 longest = qint64(1) << 50;
    // Adding these two unchecked would overflow qint64, which is undefined behaviour. Each is cut
    // to 2^50 first, and their sum of 2^51 is cut to 2^50 again.
    const Seeks ahead = taken(
        {seekBy(std::numeric_limits<qint64>::max()), seekBy(std::numeric_limits<qint64>::max())});
    QCOMPARE(ahead.by, longest);
    const Seeks back = taken(
        {seekBy(std::numeric_limits<qint64>::min()), seekBy(std::numeric_limits<qint64>::min())});
    QCOMPARE(back.by, -longest);
    const BusStepPlanner::Context context{kOpen, 10000, 4000};
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(BusStepPlanner::plan(ahead, context), (Plan{Action::Next, 0}));
    QCOMPARE(BusStepPlanner::plan(back, context), (Plan{Action::SeekTo, 0}));
}

void TestBusStepPlanner::trackStepBurstIsItsLatest_data()
{
    QTest::addColumn<QList<TrackStep>>("steps");
    QTest::addColumn<TrackStep>("carriedOut");
    QTest::newRow("none") << QList<TrackStep>{} << TrackStep::None;
    QTest::newRow("next") << QList<TrackStep>{TrackStep::Next} << TrackStep::Next;
    QTest::newRow("next, next, previous")
        << QList<TrackStep>{TrackStep::Next, TrackStep::Next, TrackStep::Previous}
        << TrackStep::Previous;
    QTest::newRow("previous, next")
        << QList<TrackStep>{TrackStep::Previous, TrackStep::Next} << TrackStep::Next;
    // None does not cancel a waiting step.
    QTest::newRow("a step, then none")
        << QList<TrackStep>{TrackStep::Previous, TrackStep::None} << TrackStep::Previous;
}

void TestBusStepPlanner::trackStepBurstIsItsLatest()
{
    QFETCH(QList<TrackStep>, steps);
    QFETCH(TrackStep, carriedOut);
    TrackStep waiting = TrackStep::None;
    for (const TrackStep step : std::as_const(steps))
        waiting = BusStepPlanner::withTrackStep(waiting, step);
    QCOMPARE(waiting, carriedOut);
}

QTEST_APPLESS_MAIN(TestBusStepPlanner)
#include "tst_busstepplanner.moc"
