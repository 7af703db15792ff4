#include "audio/plugins/menus/aslotdragmodifiercallback.h"

#include "gui/views/geditmodifierpool.h"

// The group is registered once, by the application's start-up; the slot
// drags only read it.

ASlotDragModifierCallback::ASlotDragModifierCallback(const GEditModifiers* modifiers)
{
    if (!modifiers) modifiers = GEditModifierPool::find(kGroup);
    if (!modifiers) return;
    copyMask = static_cast<uint32>(modifiers->getModifiers(kCopy));
    constrainMask = static_cast<uint32>(modifiers->getModifiers(kConstrain));
}

bool ASlotDragModifierCallback::isCopy(uint32 modifiers) const
{
    return copyMask != 0 && modifiers == copyMask;
}

bool ASlotDragModifierCallback::isConstrained(uint32 modifiers) const
{
    return constrainMask != 0 && (modifiers & constrainMask) == constrainMask;
}
