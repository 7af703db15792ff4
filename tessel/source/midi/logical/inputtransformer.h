#pragma once
// InputTransformer, the MIDI module on a MIDI track's input that changes or
// drops incoming messages with logical presets. The channel makes it by
// class name and passes each incoming message through `transformInput`.
// Until the logical editor core runs its presets, it lets every message
// pass unchanged and has nothing to store as a preset.
//
// An effect belongs to one slot, so a copy is a new module of the same
// class, attached to no channel.

#include "gui/presets/upresetlistvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"

class InputTransformer : public PMidiEffectBase,
                         public Veltraxon::IPresetStorage,
                         public IMidiInputTransformer
{
    CM_DECLARE_CLASS(InputTransformer, PMidiEffectBase)

    InputTransformer();
    InputTransformer(const InputTransformer& other);
    InputTransformer& operator=(const InputTransformer&) = delete;
    ~InputTransformer() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IMidiInputTransformer -----
    // 0: the message passes unchanged.
    int32 transformInput(PMidiEvent* event) override;

    // ----- IPresetStorage -----
    // Nothing to store yet: null.
    CmObject* createPresetObject(CmObject* context) override;
    // Nothing applied: false.
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;
};
