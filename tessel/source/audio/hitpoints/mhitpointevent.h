#pragma once
// MHitPointEvent: the start of a musical event (a drum hit, a plucked note)
// inside a clip's audio, as the detection found it: a frame position, the
// strength the detection gave it (0 to 1 once normalised), an adjustment the
// threshold test adds, and an optional Q-point (frames from the position to
// the attack's peak). The user switches a hit point off through the event's
// mute flag and forces it on through the event flag 0x4000; the marks record
// what the threshold display proposed (marked off, marked on).
//
// MEditHitPointCommand swaps a hit point's on/off state with the state it
// holds, so that doing and undoing are the same operation. MValidHitPointFilter
// passes the hit points that count at a threshold.

#include "base/object/cmobject.h"
#include "model/commands/mcommand.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"

class MDataNode;

class MHitPointEvent : public MEvent
{
    CM_DECLARE_CLASS(MHitPointEvent, MEvent)

    // The flag of a hit point that counts whatever its level. Stored as
    // kStoredForcedOn, a value MEvent's kLocked shares, so the lock is
    // never stored for a hit point.
    static constexpr uint32 kForcedOn = 0x2000;
    static constexpr uint32 kStoredForcedOn = 0x4000;
    enum Marks : uint16
    {
        kMarkedOff = 0x2,
        kMarkedOn = 0x4000,
    };
    // The layout of `stateBits`.
    enum StateBits : uint16
    {
        kStateForcedOn = 0x1,
        kStateMuted = 0x2,
        kStateMarkedOn = 0x4,
        kStateMarkedOff = 0x8,
    };

    MHitPointEvent() = default;
    // As the detection makes them; levelOffset and marks cleared.
    MHitPointEvent(int32 position, float level, int32 qPointOffset);
    MHitPointEvent(const MHitPointEvent& other);

    // Position, level, the flag word, marks and qPointOffset; marks are read
    // from class version 1 on, qPointOffset from version 2 on.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // MEvent's start, length and flags, forced-on in its stored place.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { position = value; }
    double getStart() const override { return position; }
    // A negative length removes the Q-point.
    void setLength(double value) override;
    double getLength() const override { return qPointOffset > 0 ? static_cast<double>(qPointOffset) : 0.0; }
    bool isPointEvent() const override { return qPointOffset < 1; }
    const char16* getName() const override;

    // ----- Own virtual operation -----
    virtual bool hasQPoint() const { return qPointOffset != -1; }

    // ----- Derived states -----
    bool isForcedOn() const { return (flags & kForcedOn) != 0; }
    bool isMarkedOn() const { return (marks & kMarkedOn) != 0; }
    bool isMarkedOff() const { return (marks & kMarkedOff) != 0; }
    // Muted, or marked off while not forced on.
    bool isOff() const { return isMuted() || (isMarkedOff() && !isForcedOn()); }
    // Forced on, or marked on while not muted.
    bool isForced() const { return isForcedOn() || (isMarkedOn() && !isMuted()); }
    uint16 stateBits() const;

    float getLevel(bool levelOnly) const { return levelOnly ? level : level + levelOffset; }
    void setLevel(float value) { level = value; }
    float getLevelOffset() const { return levelOffset; }
    void setLevelOffset(float value) { levelOffset = value; }
    void resetMarks()
    {
        levelOffset = 0.0f;
        marks = 0;
    }
    void setMarkedOn(bool on) { setMark(kMarkedOn, on); }
    void setMarkedOff(bool on) { setMark(kMarkedOff, on); }
    uint16 getMarks() const { return marks; }
    // Marks and levelOffset reset; on unmutes and forces on, off clears it.
    void setForcedOn(bool on);
    // Marks and levelOffset reset; off clears forced on; the mute flag follows.
    void setOff(bool off);
    int32 getQPointOffset() const { return qPointOffset; }

private:
    // The flag word as stored, and the flags a stored word gives.
    uint32 storedFlags() const;
    void takeStoredFlags(uint32 stored);
    void setMark(uint16 bit, bool on) { marks = static_cast<uint16>(on ? marks | bit : marks & ~bit); }

    double position = 0.0;
    float level = 0.0f;
    float levelOffset = 0.0f;
    int32 qPointOffset = 0;
    uint16 marks = 0;
};

class MEditHitPointCommand : public MCommand
{
    CM_DECLARE_CLASS(MEditHitPointCommand, MCommand)

    MEditHitPointCommand() = default;
    // The hit point and its owner are not held; `bits` is the state to set,
    // in the layout of `stateBits`.
    MEditHitPointCommand(MHitPointEvent* hitPoint, MDataNode* owner, uint16 bits);
    MEditHitPointCommand(const MEditHitPointCommand& other) = default;

    void doIt() override { swapState(); }
    void undoIt() override { swapState(); }

    uint16 getSavedBits() const { return savedBits; }

private:
    void swapState();

    MHitPointEvent* hitPoint = nullptr;
    MDataNode* owner = nullptr;
    uint16 savedBits = 0;
};

class MValidHitPointFilter : public MEventFilter
{
public:
    explicit MValidHitPointFilter(double threshold) : threshold(threshold) {}
    // Hit points that are not off, and are forced or reach the threshold
    // with their levelOffset.
    bool accepts(MEvent* event) override;

private:
    double threshold;
};
