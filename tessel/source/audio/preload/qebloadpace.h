#pragma once
// How an offline render on several threads fills its read-ahead windows:
// beside its blocks on the loaders, or in turn with them on the render's own
// thread. On free processors the loaders read while the blocks run, and the
// render gains; on a machine whose every processor is busy a woken loader
// takes its processor from the render (often the very one that woke it), or
// loses its own mid-fill while the render waits for it, and the render runs
// slower than one thread that reads in turn. Only measuring tells which holds
// now, so the render measures both.
//
// A cycle runs from one load's start to the next. A measure times the way it
// runs over at least `kWindowSpans` windows' worth of frames, then the other
// way over as many, each from the first load started its way, and keeps in
// turn unless beside came out cheaper per frame by a clear margin
// (`kGainNeeded`): loaders that gain nothing are not woken. The way found is
// held for a stretch of frames that doubles (up to a limit) while the
// measures agree. A render that starts again (its position goes back or
// jumps) is measured afresh, starting with the way last kept, from its
// second load (the first fills every window whole on all threads). Both ways read
// each window with the same reads, so the blocks play the same samples.
//
// The render's thread only.

#include "base/object/ftypes.h"

class QebLoadPace
{
public:
    enum class Way : uint8
    {
        kBeside,
        kInTurn,
    };

    // Windows' worth of frames a way is timed over.
    static constexpr int32 kWindowSpans = 1;
    // Windows' worth of frames held between measures, the first time and at most.
    static constexpr int32 kHoldSpans = 16;
    static constexpr int32 kMaxHoldSpans = 64;
    // Beside is kept only when its cost per frame is below in turn's by more
    // than 1/kGainNeeded of it.
    static constexpr int32 kGainNeeded = 16;

    enum class Mode : uint8
    {
        kMeasured,
        // One way always: for tests that must run one way.
        kBeside,
        kInTurn,
    };
    void setMode(Mode to) { mode = to; }

    // The way the next load goes.
    Way getWay() const
    {
        return mode == Mode::kMeasured ? way : mode == Mode::kBeside ? Way::kBeside : Way::kInTurn;
    }
    // A load starts at `position` at `nowNs`, the way `loading`; `span` is a
    // window's length in frames.
    void loadStarting(int64 position, int64 nowNs, int64 span, Way loading);

    // What the last measure found, for tests and benchmarks: the cost per
    // frame of each way in nanoseconds (0 before it was timed), and the
    // measures taken.
    double getBesideCost() const { return besideCost; }
    double getInTurnCost() const { return inTurnCost; }
    int32 getMeasureCount() const { return measures; }

private:
    enum class Stage : uint8
    {
        kFirst,
        kSecond,
        kHold,
    };

    static Way other(Way of) { return of == Way::kBeside ? Way::kInTurn : Way::kBeside; }
    void beginMeasure(int64 position, int64 nowNs, Way loading);

    Mode mode = Mode::kMeasured;
    Way way = Way::kBeside;
    Stage stage = Stage::kFirst;
    // The timed window: open from the first load started the way measured.
    bool open = false;
    int64 fromPosition = 0;
    int64 fromNs = 0;
    bool seen = false;
    int64 lastPosition = 0;
    // The way kept by the last measure, and the frames it holds for.
    Way kept = Way::kBeside;
    bool keptOnce = false;
    int64 holdFrom = 0;
    int32 holdSpans = kHoldSpans;
    double besideCost = 0.0;
    double inTurnCost = 0.0;
    int32 measures = 0;
};
