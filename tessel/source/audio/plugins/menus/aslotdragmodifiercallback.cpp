#include "audio/plugins/menus/aslotdragmodifiercallback.h"

#include "gui/commands/ukeycode.h"
#include "gui/views/geditmodifierpool.h"

namespace
{

// The defaults the user may reassign: option copies, command constrains.
const bool dragDropRegistered = []
{
    GEditModifiers& group = GEditModifierPool::add(ASlotDragModifierCallback::kGroup);
    if (group.getModifiers(ASlotDragModifierCallback::kCopy) == 0)
        group.setModifiers(ASlotDragModifierCallback::kCopy, UKeyCode::kOption);
    if (group.getModifiers(ASlotDragModifierCallback::kConstrain) == 0)
        group.setModifiers(ASlotDragModifierCallback::kConstrain, UKeyCode::kCommand);
    return true;
}();

} // namespace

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
