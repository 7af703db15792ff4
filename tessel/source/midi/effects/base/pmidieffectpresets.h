#pragma once
// The preset parts the MIDI effects share: the "Preset" controller over the
// effect's list in the preset pool, and the preset stream of the effects that
// keep their settings as one block behind a marker.

#include "base/streams/fmemorystream.h"

class CmObject;
class FStream;
class UPresetController;
class UPresetListValue;

namespace Veltraxon
{
class IPresetStorage;
}

namespace MidiEffectPresets
{

// The controller for "Preset", made with its list value on first use (`made`
// tells the caller it was made now); null for other names.
CmObject* controllerFor(const char8* name, const char8* listName, CmObject* effect,
                        Veltraxon::IPresetStorage* storage, UPresetListValue*& list,
                        UPresetController*& controller, bool* made = nullptr);
CmObject* controllerFor(const char8* name, const char16* listName, CmObject* effect,
                        Veltraxon::IPresetStorage* storage, UPresetListValue*& list,
                        UPresetController*& controller, bool* made = nullptr);

// A new stream holding what the writer writes; null when it fails.
template <class Writer>
FMemoryStream* storeBlock(Writer&& write)
{
    auto* stream = new FMemoryStream;
    if (!write(*stream))
    {
        stream->releaseRef();
        return nullptr;
    }
    return stream;
}

// The memory stream read from its start when it begins with the marker (the
// marker read); null for another stream or another marker.
FMemoryStream* openBlock(FStream* stream, uint32 marker);

} // namespace MidiEffectPresets
