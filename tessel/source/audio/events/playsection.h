#pragma once
// Which of several overlapping audio events sounds: the play sections an
// audio track builds of its events, the tempo zones of the audio edit
// methods, the 64-bit order key the audio player gives every event it hands
// to the engine, and the front test of the edit methods.
//
// The order key packs (owner vertical, owner priority, event vertical, event
// priority) from the high bits down, each signed number sign-extended, so
// that a negative number borrows from the half above it. It is computed on
// unsigned 64-bit values, where that wrap is defined.

#include "base/object/cmobject.h"

class MContext;
class MEvent;

class PlaySection : public CmObject
{
public:
    PlaySection(double start, double end, int32 value) : start(start), end(end), value(value) {}
    // An audible piece of an event (not held); null for a free section.
    PlaySection(double start, double end, MEvent* event) : start(start), end(end), value(0), event(event) {}
    PlaySection(const PlaySection& other) = default;

    CmObject* clone() const override { return new PlaySection(*this); }
    // 1 when this start is not below the other's, else -1; never 0, so that
    // sections with equal starts all stay in an ordered container.
    int32 compare(const CmObject* other) const override;

    double getStart() const { return start; }
    double getEnd() const { return end; }
    int32 getValue() const { return value; }
    MEvent* getEvent() const { return event; }

private:
    double start;
    double end;
    int32 value;
    MEvent* event = nullptr;
};

class MTempoZone : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(MTempoZone, CmObject)

    MTempoZone(double start1, double start2, double end1, double end2) : values{start1, start2, end1, end2} {}
    MTempoZone(const MTempoZone& other) = default;

    double getStart1() const { return values[0]; }
    double getStart2() const { return values[1]; }
    double getEnd1() const { return values[2]; }
    double getEnd2() const { return values[3]; }
    // Extends the zone: the two end values are overwritten.
    void setEnd(double end1, double end2)
    {
        values[2] = end1;
        values[3] = end2;
    }

private:
    double values[4];
};

// Whether an owner's order numbers take precedence over its children's: true
// for group and part events (and the root, a group event).
bool passesOrderNumbers(const MEvent* owner);

// The key of the event under the context's owner.
uint64 audioOrderKey(const MContext& context, const MEvent& event);
// The same from the numbers themselves; `owner` null when the owner passes
// no numbers on.
uint64 audioOrderKey(int32 ownerVertical, int32 ownerPriority, int32 vertical, int32 priority, bool owner);

// True when b lies strictly inside a in global time and its order numbers
// are not below a's.
bool isInFrontOf(MContext& context, MEvent& a, MEvent& b);
