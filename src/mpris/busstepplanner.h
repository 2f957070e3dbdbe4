#pragma once

#include <cstdint>
#include <optional>
#include <QString>

// What a burst of the bus's steps comes to. Next and Previous taken in one turn
// of the event loop are carried out as the latest of them; Seek and SetPosition
// as one move: the latest SetPosition wins and the Seeks after it add up.
// Values in, a plan out: MprisService keeps what was taken and carries out the plan.
class BusStepPlanner {
public:
    enum class TrackStep { None, Next, Previous };

    // Seeks taken but not yet carried out. Positions and offsets are microseconds.
    struct Seeks {
        bool pending = false;
        // The latest SetPosition's track and position, if any.
        QString track;
        std::optional<qint64> to;
        // The Seeks' offsets after it, added up.
        qint64 by = 0;
    };

    // The player as the seeks are carried out (milliseconds). `positionMs` is
    // read only for seeks without a SetPosition.
    struct Context {
        QString trackId;
        int32_t lengthMs = 0;
        int32_t positionMs = 0;
    };

    // What the player is told to do.
    struct Plan {
        enum class Action { Nothing, SeekTo, Next };
        Action action = Action::Nothing;
        int32_t ms = 0;
        bool operator==(const Plan &) const = default;
    };

    // Offsets beyond this (some 31 years) are taken as this, so that adding them up
    // cannot overflow.
    static constexpr qint64 longestOffset = qint64(1) << 50;

    // The step a burst is carried out as, once `taken` joins `waiting`.
    static TrackStep withTrackStep(TrackStep waiting, TrackStep taken);
    // `seeks` with a Seek by `offset` added.
    static Seeks withSeek(Seeks seeks, qint64 offset);
    // A SetPosition replaces what was taken before it.
    static Seeks withPosition(const QString &track, qint64 position);
    // Where the seeks lead: a SetPosition for another track than the one open, or
    // past its end, is stale and does nothing; a move that Seeks carry to the end
    // or past it goes on to the next entry; any other move is held within the track.
    static Plan plan(const Seeks &seeks, const Context &context);
};
