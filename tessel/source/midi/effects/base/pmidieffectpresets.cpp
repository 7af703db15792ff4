#include "midi/effects/base/pmidieffectpresets.h"

#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"

#include <cstring>

namespace
{

template <class Name>
CmObject* midiEffectPresetController(const char8* name, Name listName, CmObject* effect,
                                     Veltraxon::IPresetStorage* storage, UPresetListValue*& list,
                                     UPresetController*& controller, bool* made)
{
    if (made) *made = false;
    if (!name || std::strcmp(name, "Preset") != 0) return nullptr;
    if (!controller)
    {
        // The pool's list stays found for the session (its finder's use is
        // kept), so that every effect of the name shares it.
        list = new UPresetListValue(effect, FPresetPool::instance().findList(listName, FPresetPool::kFolder),
                                    storage);
        // The controller releases the list value it is given, and so does
        // the effect that keeps it: each holds a reference of its own.
        list->retain();
        controller = new UPresetController(list);
        if (made) *made = true;
    }
    return controller;
}

} // namespace

namespace MidiEffectPresets
{

CmObject* controllerFor(const char8* name, const char8* listName, CmObject* effect,
                        Veltraxon::IPresetStorage* storage, UPresetListValue*& list,
                        UPresetController*& controller, bool* made)
{
    return midiEffectPresetController(name, listName, effect, storage, list, controller, made);
}

CmObject* controllerFor(const char8* name, const char16* listName, CmObject* effect,
                        Veltraxon::IPresetStorage* storage, UPresetListValue*& list,
                        UPresetController*& controller, bool* made)
{
    return midiEffectPresetController(name, listName, effect, storage, list, controller, made);
}

FMemoryStream* openBlock(FStream* stream, uint32 marker)
{
    auto* memory = dynamic_cast<FMemoryStream*>(stream);
    if (!memory) return nullptr;
    memory->seek(0, 0);
    uint32 found = 0;
    if (!memory->readInt32u(found) || found != marker) return nullptr;
    return memory;
}

} // namespace MidiEffectPresets
