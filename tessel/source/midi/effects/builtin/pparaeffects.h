#pragma once
// What the six simple built-in effects share (Track FX, Note 2 CC, Density,
// Quantizer, Compressor, MidiControl): their registration under "Midi Module
// Class" with their class identifiers, the report of a parameter change to
// the device node with the transport's cursor time, the "isSend" property,
// the automation lane names with the slot title, and the editor and
// inspector views by template name.
//
// Parameters are value members of each effect, described by a PParamInfo
// table (path name, tag, display name); the event processing reads live
// copies of them that the GUI thread keeps (atomics), never the values, so
// a change takes effect from the next event and no thread waits for another.

#include "midi/effects/base/pmidieffectbase.h"

class UTranslatedString;

// The operations each of the six gives itself: the parameter table, the
// reaction to a changed value, the lane names, both stored forms and the
// views by their templates.
#define PARA_EFFECT_PARTS()                                                                                  \
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;                     \
    bool acceptValueChange(UValue* value, double time) override;                                             \
    bool getParameterName(int32 tag, Veltraxon::String& out) override;                                       \
    bool storeAttributes(FAttributes& attributes) override;                                                  \
    bool restoreAttributes(FAttributes& attributes) override;                                                \
    bool writeBinary(FArchive& archive) override;                                                            \
    bool readBinary(FArchive& archive) override;                                                             \
    CmObject* openView(int32 kind, const char16* title) override;                                            \
    bool hasEditor() override                                                                                \
    {                                                                                                        \
        return true;                                                                                         \
    }                                                                                                        \
    bool hasInspector() override                                                                             \
    {                                                                                                        \
        return true;                                                                                         \
    }

namespace ParaEffects
{

// The class identifiers of the six.
extern const Veltraxon::FUID kTrackFxId;
extern const Veltraxon::FUID kNote2CcId;
extern const Veltraxon::FUID kDensityId;
extern const Veltraxon::FUID kQuantizerId;
extern const Veltraxon::FUID kCompressorId;
extern const Veltraxon::FUID kMidiControlId;

// The transport's cursor time (0 without a transport).
double cursorTime();
// A change of one of the effect's values: reported to the node's change
// handling (which records automation or applies it), then the node's own
// reaction to its values.
void reportChange(PMidiEffectBase& effect, CmObject* sender, int32 code);
// "isSend" answers the send flag; every other name false.
bool hasSendProperty(const PMidiEffectBase& effect, const char8* name);
// The display name, with the slot title appended unless `plain`.
bool laneName(const PMidiEffectBase& effect, const char16* name, bool plain, Veltraxon::String& out);
// The title of an effect's window: the caller's text (when given and not
// empty), " - ", the device name; the device name alone otherwise.
void windowTitle(const char16* title, const char16* deviceName, Veltraxon::String& out);

// A class's answer from its parameter table (the device node's getInfo).
std::intptr_t tableInfo(PDeviceNode* node, const std::vector<PParamInfo>& rows, int32 selector,
                        int32 indexOrTag, const char8* name);

// Runs the six registrations once (the start-up initialiser calls it).
void registerParaEffects();

} // namespace ParaEffects

// A normalised automation value onto a value's range: minimum + (maximum -
// minimum) x f + 0.5, truncated.
int32 paraNormalizedToRange(const UValue& value, float normalized);
