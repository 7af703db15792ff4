// The mixer's instrument rack: the folder of instrument slots and the node
// that stands for it below the mixer.

#include "audio/channels/asynthslot.h"
#include "audio/mixer/qebmixerdevice.h"

ASynthSlot* QEBMixerDevice::getSynthSlot(int32 index) const
{
    return instrumentRack ? dynamic_cast<ASynthSlot*>(instrumentRack->slotAt(index)) : nullptr;
}

ASynthSlot* QEBMixerDevice::findSynthSlotOf(const QEBChannel* channel) const
{
    if (!instrumentRack || !channel) return nullptr;
    for (int32 i = 0; i < instrumentRack->countSlots(); ++i)
        if (auto* slot = dynamic_cast<ASynthSlot*>(instrumentRack->slotAt(i));
            slot && slot->ownsChannel(channel))
            return slot;
    return nullptr;
}
