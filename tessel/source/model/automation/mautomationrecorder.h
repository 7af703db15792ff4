#pragma once
// The program's one automation recorder, as far as the automation tracks
// and lanes ask it so far: whether a lane may be read out and played back,
// and where parameter changes and written values go. This form plays back
// whatever is not being edited and keeps the write calls it is given; the
// write passes build on it.

#include "base/object/ftypes.h"

#include <vector>

class MAutomationTrack;
class MAutomationTrackEvent;
class UValue;

class MAutomationRecorder
{
public:
    static MAutomationRecorder& instance();

    // May the lane's value be read out to its device (idle read-out, chase):
    // not while in preview, touched, in trim or being written.
    bool mayStartReading(MAutomationTrackEvent* track) const;
    // Does the lane play back: its track reads and it is not touched; in
    // preview only when in trim; never while being written.
    bool isReading(MAutomationTrackEvent* track) const;
    // The lane leaves its automation track.
    void trackRemoved(MAutomationTrackEvent* track);
    // A parameter of the owner's device changed at a transport time.
    bool parameterChanged(MAutomationTrack* owner, double time, UValue* parameter);
    void writeSwitchChanged(MAutomationTrack* owner, bool on);
    bool writeValueAt(MAutomationTrackEvent* track, double time, float value, bool isStart, bool isEnd);
    // Automation nodes count their activations.
    void activate(bool on);
    int32 countActivations() const { return activations; }
    void markTrimUpdatePending() { trimUpdatePending = true; }
    bool isTrimUpdatePending() const { return trimUpdatePending; }

    // What reached the recorder, in order.
    struct WriteCall
    {
        MAutomationTrackEvent* track;
        double time;
        float value;
        bool isStart;
        bool isEnd;
    };
    struct ChangeCall
    {
        MAutomationTrack* owner;
        double time;
        UValue* parameter;
    };
    const std::vector<WriteCall>& getWrites() const { return writes; }
    const std::vector<ChangeCall>& getChanges() const { return changes; }
    const std::vector<MAutomationTrackEvent*>& getRemoved() const { return removed; }
    void forget();

private:
    MAutomationRecorder() = default;

    std::vector<WriteCall> writes;
    std::vector<ChangeCall> changes;
    std::vector<MAutomationTrackEvent*> removed;
    int32 activations = 0;
    bool trimUpdatePending = false;
};
