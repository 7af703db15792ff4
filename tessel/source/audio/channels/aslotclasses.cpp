// Class records of the slot classes whose declarations carry none of their
// own, so that every slot class is creatable by name as a default instance.
// Their instances answer the nearest record they inherit; a class that
// declares its own record later takes its line from here.

#include "audio/channels/aslot.h"

#include "base/object/fclass.h"

namespace
{

FClass gSendSlotRecord(
    "ASendSlot", &ASlot::classRecord, []() -> CmObject* { return new ASendSlot; }, sizeof(ASendSlot), 1);
FClass gSlotFolderRecord(
    "ASlotFolder", &PDeviceNode::classRecord, []() -> CmObject* { return new ASlotFolder; },
    sizeof(ASlotFolder), 1);

} // namespace
