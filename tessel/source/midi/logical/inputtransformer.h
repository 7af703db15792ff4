#pragma once
// InputTransformer, the MIDI module on a MIDI track's input that changes or
// drops incoming messages with logical presets. The channel makes it by
// class name and passes each incoming message through `transformInput`.
// Until the logical editor core runs its presets, it lets every message
// pass unchanged and has nothing to store as a preset.
//
// An effect belongs to one slot, so a copy is a new module of the same
// class, attached to no channel. It owns everything it holds: values, the
// mode, the text and the two event buffers are the copy's own, so either
// effect may go first and switching one's mode leaves the other alone.

#include "gui/presets/upresetlistvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"

#include <array>
#include <memory>

class UIntValue;
class UStringListValue;
class UStringValue;
class UValue;

class InputTransformer : public PMidiEffectBase,
                         public Veltraxon::IPresetStorage,
                         public IMidiInputTransformer
{
    CM_DECLARE_CLASS(InputTransformer, PMidiEffectBase)

    InputTransformer();
    InputTransformer(const InputTransformer& other);
    InputTransformer& operator=(const InputTransformer&) = delete;
    ~InputTransformer() override;

    static constexpr int32 kModules = 4;
    static constexpr int32 kBufferSize = 2048;
    static constexpr int32 kWords = 9;
    // The mode value's entries.
    static constexpr int32 kFilter = 0;
    static constexpr int32 kTransform = 1;

    // The effect's own switch, each module's preset and its switch, and one
    // more value.
    UValue* getFirstValue() const { return firstValue; }
    UIntValue* getModuleValue(int32 module) const;
    UValue* getModuleSwitch(int32 module) const;
    UValue* getLastValue() const { return lastValue; }
    // "Filter" or "Transform".
    UStringListValue* getModeValue() const { return modeValue; }
    UStringValue* getTextValue() const { return textValue; }
    int32 getWord() const { return word; }
    void setWord(int32 value) { word = value; }
    std::array<int32, kWords>& getWords() { return words; }
    // The two event buffers of kBufferSize bytes (0 or 1).
    uint8* getBuffer(int32 which) const;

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

private:
    UValue* firstValue;
    std::array<UIntValue*, kModules> moduleValues{};
    std::array<UValue*, kModules> moduleSwitches{};
    UValue* lastValue;
    UStringListValue* modeValue;
    int32 word = 0;
    UStringValue* textValue;
    std::array<int32, kWords> words{};
    std::array<std::unique_ptr<uint8[]>, 2> buffers;
};
