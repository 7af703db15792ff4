#pragma once
// TLocalTempoTrack, a stand-alone tempo map that belongs to no project: a
// fixed tempo, or a sorted list of tempo points (TTempoTab) between which the
// tempo either holds and jumps or ramps linearly over ticks. The audio clips
// build one from a project's tempo events to convert where the project's own
// track must not be used, and it stands in as the host's default tempo track
// until the project tracks register themselves.
//
// A ramp from point c to point n makes the tempo linear in ticks,
// tempo(x) = b + k x / 480, so seconds are the closed-form integral of
// 60 / tempo over the quarter notes (a logarithm) and ticks its inverse (an
// exponential). Seconds-to-ticks results inside a segment are rounded to a
// thousandth of a tick, as the project's track rounds them.
//
// The fixed tempo and the mode may be read by the transport's tick while the
// GUI thread sets them, so both are atomic; the points are built before the
// track is handed out and are not guarded.

#include "base/containers/cmarray.h"
#include "transport/time/itempotrack.h"

#include <atomic>

class TTempoTab : public CmObject
{
    CM_DECLARE_CLASS(TTempoTab, CmObject)

    enum Type : int32
    {
        kJump = 0, // the previous tempo holds up to this point
        kRamp = 1, // the tempo changes linearly over ticks up to this point
    };

    TTempoTab() = default;
    TTempoTab(float secondsPerQuarter, double time, double position, int32 type)
        : secondsPerQuarter(secondsPerQuarter), time(time), position(position), type(type)
    {
    }

    // 0 when all four fields are equal, else 1 when this point lies later in
    // ticks, else -1.
    int32 compare(const CmObject* other) const override;

    // 60 / tempo, valid from this point on.
    float secondsPerQuarter = 0.5f;
    double time = 0.0;     // seconds
    double position = 0.0; // ticks
    // How the tempo reaches this point from the previous one.
    int32 type = kJump;
};

class TLocalTempoTrack : public CmObject, public Veltraxon::ITempoTrack
{
    CM_DECLARE_CLASS(TLocalTempoTrack, CmObject)

    // 120 beats per minute, no points.
    TLocalTempoTrack();
    // The mode, the tempo and copies of the points.
    TLocalTempoTrack(const TLocalTempoTrack& other);
    TLocalTempoTrack& operator=(const TLocalTempoTrack&) = delete;
    ~TLocalTempoTrack() override;

    // Answers ITempoTrack with the interface face (adding a reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Stores the fixed tempo unless it is 0.
    virtual void setTempo(float bpm);

    // ITempoTrack. Both tempo queries answer the fixed tempo.
    float getTempo(double ppq) override;
    float getTempoAtTime(double seconds) override;
    double secondsToPpq(double seconds) override;
    double ppqToSeconds(double ppq) override;
    // The fixed tempo (0 is ignored).
    void setRehearsalTempo(float bpm) override { setTempo(bpm); }
    float getRehearsalTempo() override { return tempo.load(std::memory_order_relaxed); }
    // The fixed mode: use the fixed tempo and ignore the points.
    void setRehearsalMode(bool on) override { fixed.store(on, std::memory_order_relaxed); }
    bool isRehearsalMode() override { return fixed.load(std::memory_order_relaxed); }
    bool isChangePending() override { return false; }

    // More than one point.
    virtual bool hasTempoChanges() const;

    // Inserts the point at its sorted place; the track owns it from now on.
    void addTab(TTempoTab* tab);
    int32 countTabs() const { return points.count(); }

    static float secondsPerQuarter(float bpm) { return 60.0f / bpm; }

private:
    // The point c at or before `value` (seconds or ticks) whose successor lies
    // after it, or -1 when no point lies at or before it.
    int32 findSegment(double value, bool byTicks) const;
    const TTempoTab* tabAt(int32 index) const;

    std::atomic<bool> fixed{false};
    std::atomic<float> tempo{120.0f};
    CmArray points{0, 10};
};
