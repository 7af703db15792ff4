/*
 * Holds the helpers the built-in effects call from their own overrides, and registers the effects
 * as components. A value change enters through reportChange, which passes it to the effect with
 * the cursor time; parameter queries are answered from each class's table by tableInfo.
 * paraNormalizedToRange turns automation into parameter numbers. A static initialiser object
 * carries the registration function, which does its work once.
 */
#include "midi/effects/builtin/pparaeffects.h"

#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/genericccplug.h"
#include "midi/effects/builtin/midicompressor.h"
#include "midi/effects/builtin/midienveloper.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"

#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "transport/transport/tgtransport.h"

#include <atomic>
#include <cmath>
#include <cstring>

// MidiCompressor and MidiEnveloper also pass their constant to the base constructor, so
// registration and object carry the same identifier.
const Veltraxon::FUID ParaEffects::kTrackFxId(0x1191, 0x4232, 0x3313, 0x1146);
const Veltraxon::FUID ParaEffects::kNote2CcId(0x119, 0x28832, 0x3313, 0x116);
const Veltraxon::FUID ParaEffects::kDensityId(0x178919, 0x219232, 0x3313, 0x216);
const Veltraxon::FUID ParaEffects::kQuantizerId(0x119, 0x29032, 0x63, 0x1166);
const Veltraxon::FUID ParaEffects::kCompressorId(0x11099, 0x204232, 0x338313, 0x19816);
const Veltraxon::FUID ParaEffects::kMidiControlId(0x66789, 0x223882, 0x3313, 0x12316);

double ParaEffects::cursorTime()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getCursorTime() : 0.0;
}

void ParaEffects::reportChange(PMidiEffectBase& effect, CmObject* sender, int32 code)
{
    // Values that are just following the live copies are not reported, or automation being played
    // would come back as a new change.
    if (code == UValue::kChanged && sender && sender->isA("UValue") && !effect.isFollowingLive())
        effect.valueChanged(static_cast<UValue*>(sender), cursorTime());
    // The call names PDeviceNode because the effects' own update leads here; a plain virtual call
    // would recurse without end.
    effect.PDeviceNode::update(sender, code);
}

std::intptr_t ParaEffects::tableInfo(PDeviceNode* node, const std::vector<PParamInfo>& rows, int32 selector,
                                     int32 indexOrTag, const char8* name)
{
    if (selector == PDeviceNode::kInfoCount) return static_cast<std::intptr_t>(rows.size());
    return PDeviceNode::lookupInfo(node, selector, indexOrTag, name, rows.data(),
                                   static_cast<int32>(rows.size()));
}

bool ParaEffects::hasSendProperty(const PMidiEffectBase& effect, const char8* name)
{
    return name && std::strcmp(name, "isSend") == 0 && effect.getIsSend();
}

bool ParaEffects::laneName(const PMidiEffectBase& effect, const char16* name, bool plain,
                           Veltraxon::String& out)
{
    if (!name) return false;
    out.assign(name);
    if (!plain) effect.appendSlotTitle(out);
    return true;
}

void ParaEffects::windowTitle(const char16* title, const char16* deviceName, Veltraxon::String& out)
{
    // Clears what the caller's string held, since the rest only appends. "Bass" and "Compress"
    // give "Bass - Compress".
    out.assign("");
    if (title && title[0])
    {
        out.append(title);
        out.append(" - ");
    }
    out.append(deviceName ? deviceName : u"");
}

int32 paraNormalizedToRange(const UValue& value, float normalized)
{
    const double low = value.getMin();
    const double high = value.getMax();
    // Adding 0.5 before truncating rounds positive results to the nearest number: on 1 to 127, 0
    // gives 1, 0.5 gives 64 and 1 gives 127.
    const double number = std::trunc(low + (high - low) * static_cast<double>(normalized) + 0.5);
    // Both limits are tested before the cast, because converting a double outside the int32 range
    // is undefined in C++.
    if (number < -2147483648.0) return INT32_MIN;
    if (number > 2147483647.0) return INT32_MAX;
    return static_cast<int32>(number);
}

namespace
{

// One factory per effect class; the caller receives the new object with its first reference.
template <class Effect>
CmObject* makeParaEffect(Veltraxon::FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    return new Effect;
}

FInitializer gParaEffectsInitializer(&ParaEffects::registerParaEffects, "TrackParaEffect", "MModulBase");

} // namespace

void ParaEffects::registerParaEffects()
{
    static std::atomic<bool> done{false};
    // The exchange sets the flag and reads its old value in one step, so just one of several
    // callers gets past it.
    if (done.exchange(true)) return;
    PMidiEffectBase::registerEffectComponent("Track FX", kTrackFxId, &makeParaEffect<TrackParaEffect>);
    PMidiEffectBase::registerEffectComponent("Note 2 CC", kNote2CcId, &makeParaEffect<MidiEnveloper>);
    PMidiEffectBase::registerEffectComponent("Density", kDensityId, &makeParaEffect<DensityProcessor>);
    PMidiEffectBase::registerEffectComponent("Quantizer", kQuantizerId, &makeParaEffect<ReGroover>);
    PMidiEffectBase::registerEffectComponent("Compressor", kCompressorId, &makeParaEffect<MidiCompressor>);
    PMidiEffectBase::registerEffectComponent("MidiControl", kMidiControlId, &makeParaEffect<GenericCCPlug>);
}
