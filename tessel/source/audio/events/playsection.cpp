/*
 * Orders play sections by start time, packs order numbers into the 64-bit key and decides which of
 * two events lies in front. The key for a context takes its owner's numbers only when
 * passesOrderNumbers allows it.
 */
#include "audio/events/playsection.h"

#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

int32 PlaySection::compare(const CmObject* other) const
{
    const auto* section = dynamic_cast<const PlaySection*>(other);
    if (!section) return CmObject::compare(other);
    // Equal starts give 1 from either side, so the result depends on which section is asked.
    return start >= section->start ? 1 : -1;
}

bool passesOrderNumbers(const MEvent* owner)
{
    return owner && owner->isA("MPartEvent");
}

uint64 audioOrderKey(int32 ownerVertical, int32 ownerPriority, int32 vertical, int32 priority, bool owner)
{
    // Sign-extended into 64 bits, then shifted and summed without signed overflow.
    const auto extend = [](int32 value) { return static_cast<uint64>(static_cast<int64>(value)); };
    // Vertical 1 with priority -1 gives 0x0000FFFF00000000: the negative priority takes one from
    // the vertical half.
    if (!owner) return (extend(vertical) << 48) + (extend(priority) << 32);
    // Only the low 16 bits of the owner's vertical position enter.
    const uint64 ownerLane = static_cast<uint64>(static_cast<uint32>(ownerVertical) & 0xffffu);
    return (ownerLane << 48) + (extend(ownerPriority) << 32) + (extend(vertical) << 16) + extend(priority);
}

uint64 audioOrderKey(const MContext& context, const MEvent& event)
{
    const MEvent* owner = context.getOwner();
    if (passesOrderNumbers(owner))
        return audioOrderKey(owner->getVertical(), owner->getPriority(), event.getVertical(),
                             event.getPriority(), true);
    return audioOrderKey(0, 0, event.getVertical(), event.getPriority(), false);
}

bool isInFrontOf(MContext& context, MEvent& a, MEvent& b)
{
    // Both ends must be strictly inside: a shared start or end already answers false.
    if (!(context.getEventStart(&b) > context.getEventStart(&a))) return false;
    if (!(context.getEventEnd(&a) > context.getEventEnd(&b))) return false;
    // Priority decides only between equal vertical positions.
    if (b.getVertical() != a.getVertical()) return b.getVertical() >= a.getVertical();
    return b.getPriority() >= a.getPriority();
}
