/*
 * Holds a hit point's on/off state and its stored forms. Forced on and muted are event flags while
 * the marks have a word of their own; `stateBits` packs both for the undo command, which replays
 * them through the setters. Two of those setters wipe the marks, so the order of the calls decides
 * the outcome. Binary and attribute storage both move forced on between 0x2000 in memory and
 * 0x4000 in the stored word.
 */
#include "audio/hitpoints/mhitpointevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "model/commands/mwriteaccess.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/marchivemode.h"

#include <cmath>

CM_IMPLEMENT_CLASS(MHitPointEvent, MEvent, 2);
CM_IMPLEMENT_CLASS(MEditHitPointCommand, MCommand, 0);

// ---------------------------------------------------------------------------
// Hit point

MHitPointEvent::MHitPointEvent(int32 position, float level, int32 qPointOffset)
    : position(static_cast<double>(position)), level(level), qPointOffset(qPointOffset)
{
}

// MEvent's copy leaves out the selection, recording and group flags; every
// field of the hit point itself is taken.
MHitPointEvent::MHitPointEvent(const MHitPointEvent& other)
    : MEvent(other), position(other.position), level(other.level), levelOffset(other.levelOffset),
      qPointOffset(other.qPointOffset), marks(other.marks)
{
}

// The fraction is cut, so 3.9 gives 3 and 0.5 gives 0, which `hasQPoint` still counts as a Q-point
// although `getLength` is 0. The upper bound is tested before the cast because a double beyond
// int32 has no defined conversion.
void MHitPointEvent::setLength(double value)
{
    if (value >= 0.0)
        qPointOffset = value >= 2147483647.0 ? INT32_MAX : static_cast<int32>(value);
    else
        qPointOffset = -1; // negative and not a number: no Q-point
}

const char16* MHitPointEvent::getName() const
{
    return UTranslator::global()->translate(u"Hitpoint");
}

uint16 MHitPointEvent::stateBits() const
{
    uint16 bits = 0;
    if (isForcedOn()) bits |= kStateForcedOn;
    if (isMuted()) bits |= kStateMuted;
    if (isMarkedOn()) bits |= kStateMarkedOn;
    if (isMarkedOff()) bits |= kStateMarkedOff;
    return bits;
}

void MHitPointEvent::setForcedOn(bool on)
{
    resetMarks();
    if (on)
    {
        setMuted(false);
        flags |= kForcedOn;
    }
    else
        flags &= ~kForcedOn;
}

// Switching on again, with `off` false, leaves forced on as it is. `swapState` relies on that when
// it calls this after setForcedOn(true).
void MHitPointEvent::setOff(bool off)
{
    resetMarks();
    if (off) flags &= ~kForcedOn;
    setMuted(off);
}

// Both 0x2000 and 0x4000 are cut first, then 0x4000 is set from the forced-on flag alone: forced
// on gives 0x4000, a lock by itself gives nothing.
uint32 MHitPointEvent::storedFlags() const
{
    uint32 stored = flags & persistentFlagMask() & ~(kLocked | kForcedOn);
    if (flags & kForcedOn) stored |= kStoredForcedOn;
    return stored;
}

void MHitPointEvent::takeStoredFlags(uint32 stored)
{
    const uint32 mask = persistentFlagMask();
    flags = (flags & ~mask) | (stored & mask & ~(kLocked | kForcedOn));
    if (stored & kStoredForcedOn) flags |= kForcedOn;
}

bool MHitPointEvent::storeAttributes(FAttributes& list)
{
    if (!MEvent::storeAttributes(list)) return false;
    if (MArchiveMode.load() & kArchiveNoTimes) return true;
    const uint32 stored = storedFlags();
    // MEvent may have written its own word under the same name, so a zero has to remove the entry
    // rather than just skip it.
    if (stored != 0)
        list.setInt("Flags", stored);
    else
        list.removeAttribute("Flags");
    return true;
}

bool MHitPointEvent::restoreAttributes(FAttributes& list)
{
    // Taken before MEvent's restore, which would otherwise leave a stored 0x4000 in the flags as a
    // lock.
    const uint32 before = flags;
    if (!MEvent::restoreAttributes(list)) return false;
    int64 stored = 0;
    if (!(MArchiveMode.load() & kArchiveNoTimes) && list.getInt64("Flags", stored))
    {
        // MEvent adds the stored bits to those held; the stored word speaks
        // of forced-on only through its own bit.
        flags = before | (static_cast<uint32>(stored) & ~(kLocked | kForcedOn));
        if (stored & kStoredForcedOn) flags |= kForcedOn;
    }
    return true;
}

bool MHitPointEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeDouble(position) && stream->writeFloat(level) &&
           stream->writeInt32u(storedFlags()) && stream->writeInt16u(marks) &&
           stream->writeInt32(qPointOffset) && archive.getError() == 0;
}

bool MHitPointEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Read into locals first, so that a failed stream read returns with the event unchanged.
    double storedPosition = 0.0;
    float storedLevel = 0.0f;
    uint32 storedWord = 0;
    if (!stream->readDouble(storedPosition) || !stream->readFloat(storedLevel) ||
        !stream->readInt32u(storedWord))
        return false;
    const int32 version = archive.getClassVersion("MHitPointEvent");
    uint16 storedMarks = 0;
    int32 storedOffset = qPointOffset;
    // A version 0 record ends at the flag word and gives cleared marks; version 1 adds the marks,
    // and qPointOffset then keeps the value it had.
    if (version >= 1 && !stream->readInt16u(storedMarks)) return false;
    if (version >= 2 && !stream->readInt32(storedOffset)) return false;
    position = storedPosition;
    level = storedLevel;
    takeStoredFlags(storedWord);
    marks = storedMarks;
    // Anything below -1 means no Q-point as well.
    qPointOffset = storedOffset < -1 ? -1 : storedOffset;
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// On/off command

MEditHitPointCommand::MEditHitPointCommand(MHitPointEvent* hitPoint, MDataNode* owner, uint16 bits)
    : hitPoint(hitPoint), owner(owner), savedBits(bits)
{
}

void MEditHitPointCommand::swapState()
{
    MWriteAccess access(hitPoint ? owner : nullptr);
    if (!access)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    owner->notifyEventChanged(hitPoint, false);
    const uint16 current = hitPoint->stateBits();
    if (current == savedBits)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // The marks come last because the first two calls reset them. Going from forced on (1) to
    // muted (2), setForcedOn(false) and then setOff(true) leave 2, and savedBits becomes 1 for the
    // way back.
    hitPoint->setForcedOn((savedBits & MHitPointEvent::kStateForcedOn) != 0);
    hitPoint->setOff((savedBits & MHitPointEvent::kStateMuted) != 0);
    hitPoint->setMarkedOff((savedBits & MHitPointEvent::kStateMarkedOff) != 0);
    hitPoint->setMarkedOn((savedBits & MHitPointEvent::kStateMarkedOn) != 0);
    savedBits = current;
}

// ---------------------------------------------------------------------------
// Filter

bool MValidHitPointFilter::accepts(MEvent* event)
{
    if (!event || !event->isA("MHitPointEvent")) return false;
    auto* hit = static_cast<MHitPointEvent*>(event);
    // Off is asked first, so a muted hit point fails even with forced on set.
    if (hit->isOff()) return false;
    if (hit->isForced()) return true;
    // Added in float, as the levels are kept, then compared widened.
    const float level = hit->getLevel(true) + hit->getLevelOffset();
    return static_cast<double>(level) >= threshold;
}
