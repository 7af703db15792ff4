#pragma once
// PMidiMixerDevice, the MIDI mixer device as far as the audio mixer uses it:
// the audio mixer tells it, through its update hook, when its channel set
// changed in a way the MIDI mixer shows (all channels removed, a group or
// effect-return channel gone). The MIDI layer installs the hook and takes the
// class name over; without one nothing is told.

#include "base/object/cmobject.h"

#include <atomic>

class PMidiMixerDevice
{
public:
    // (device that changed, change code)
    using UpdateHook = void (*)(CmObject* device, int32 code);

    static void setUpdateHook(UpdateHook hook) { updateHook.store(hook, std::memory_order_release); }
    static UpdateHook getUpdateHook() { return updateHook.load(std::memory_order_acquire); }
    // Passes the change on when a hook is installed.
    static void update(CmObject* device, int32 code)
    {
        if (UpdateHook hook = getUpdateHook()) hook(device, code);
    }

private:
    static inline std::atomic<UpdateHook> updateHook{nullptr};
};
