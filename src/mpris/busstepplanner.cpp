/*
 * Pure functions that fold a burst of seeks, held in microseconds, into one plan in milliseconds;
 * they store nothing, so the caller passes the running value back in.
 */
#include "mpris/busstepplanner.h"

#include <QtGlobal>

BusStepPlanner::TrackStep BusStepPlanner::withTrackStep(TrackStep waiting, TrackStep taken)
{
    return taken == TrackStep::None ? waiting : taken;
}

BusStepPlanner::Seeks BusStepPlanner::withSeek(Seeks seeks, qint64 offset)
{
    // The offset is bounded before the addition, because bounding the sum alone would come after
    // an overflow.
    seeks.by = qBound(-longestOffset, seeks.by + qBound(-longestOffset, offset, longestOffset),
                      longestOffset);
    seeks.pending = true;
    return seeks;
}

BusStepPlanner::Seeks BusStepPlanner::withPosition(const QString &track, qint64 position)
{
    return {true, track, position, 0};
}

BusStepPlanner::Plan BusStepPlanner::plan(const Seeks &seeks, const Context &context)
{
    if (!seeks.pending)
        return {};
    const qint64 length = context.lengthMs;
    qint64 target = 0;
    if (seeks.to) {
        if (seeks.track != context.trackId || *seeks.to / 1000 > length)
            return {};
        target = (*seeks.to + seeks.by) / 1000;
    } else {
        target = qint64(context.positionMs) + seeks.by / 1000;
    }
    // With length 1000, position 900 and a Seek of 200000, target is 1100 and gives Next; a lone
    // SetPosition exactly at the end stays a SeekTo.
    if ((seeks.by != 0 || !seeks.to) && target >= length)
        return {Plan::Action::Next, 0};
    return {Plan::Action::SeekTo, int32_t(qBound(qint64(0), target, length))};
}
