// Seeds of the MIDI effects harness: each effect class, a mini sequence, the
// oscillators and the effect ports as the object archive writes them (each
// effect also with its parameters changed), and each MIDI value's binary
// form; the first byte chooses the reader.
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/base/peventreader.h"
#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/genericccplug.h"
#include "midi/effects/builtin/midicompressor.h"
#include "midi/effects/builtin/midienveloper.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/effects/sequences/ppqoscillator.h"
#include "midi/values/pmidinotevalue.h"

namespace
{

Seeds::Bytes objectSeed(CmObject* object)
{
    FMemoryStream stream;
    stream.writeInt8(0);
    {
        FNewArchive writer(&stream, true);
        writer.writeObject(object);
    }
    object->releaseRef();
    return Seeds::contentOf(stream);
}

Seeds::Bytes valueSeed(uint8 kind, UValue* value)
{
    FMemoryStream stream;
    stream.writeInt8(static_cast<int8>(kind));
    value->save(stream);
    value->releaseRef();
    return Seeds::contentOf(stream);
}

template <class Effect>
Effect* changed(std::initializer_list<std::pair<int32, int32>> values)
{
    auto* effect = new Effect;
    for (auto [tag, value] : values)
        if (UValue* parameter = effect->getParameterByTag(tag)) parameter->setValue(value);
    return effect;
}

} // namespace

QUIVRA_SEEDS(midieffects)
{
    auto* sequence = new MiniSequence(1920, 120, false, true, 36, 38, 42, -1, 7, -1);
    sequence->initDefaultPattern();
    NoteVector controller;
    controller.controllerValue1 = int8(0xB0);
    sequence->getControllerEvents().append(controller, 2);
    auto* phrase = new PIpsPhraseOscillator;
    phrase->isPhraseOscillator = true;
    auto* note = new PMidiNoteValue(10, 100);
    note->setValue(64);
    auto* scale = new PMidiScaleValue;
    scale->setValue(3);
    return {
        {"trackfx", objectSeed(new TrackParaEffect)},
        {"trackfx-changed", objectSeed(changed<TrackParaEffect>(
                                {{TrackParaEffect::kTranspose, 12},
                                 {TrackParaEffect::kRandom1Target, TrackParaEffect::kRandomPitch},
                                 {TrackParaEffect::kRandom1Max, 5},
                                 {TrackParaEffect::kRange2Target, TrackParaEffect::kNoteLimit},
                                 {TrackParaEffect::kRange2Max, 90},
                                 {TrackParaEffect::kScale, 2},
                                 {TrackParaEffect::kDelay, 20}}))},
        {"note2cc", objectSeed(changed<MidiEnveloper>({{MidiEnveloper::kController, 11}}))},
        {"density", objectSeed(changed<DensityProcessor>({{DensityProcessor::kDensity, 300}}))},
        {"quantizer", objectSeed(changed<ReGroover>({{ReGroover::kSwing, 60}, {ReGroover::kRealTime, 1}}))},
        {"compressor", objectSeed(changed<MidiCompressor>({{MidiCompressor::kRatio, 7}}))},
        {"midicontrol", objectSeed(changed<GenericCCPlug>(
                            {{GenericCCPlug::kFirstValueTag + 2, 40}, {GenericCCPlug::kEvaluateTag, 1}}))},
        {"testeffect", objectSeed(new PTestEffect)},
        {"noeffect", objectSeed(new PMidiEffectBase)},
        {"sequence", objectSeed(sequence)},
        {"oscillator", objectSeed(new PpqOscillator(PpqOscillator::kTriangle, 1920, 120, 0, 127, 0.0))},
        {"phraseoscillator", objectSeed(phrase)},
        {"senddestination", objectSeed(new PExtendedDuplicator(nullptr, "Send"))},
        {"notevalue", valueSeed(1, note)},
        {"keyvalue", valueSeed(2, new PMidiKeyValue)},
        {"scalevalue", valueSeed(3, scale)},
        {"controllervalue", valueSeed(4, new PControllerValue)},
        {"ticksvalue", valueSeed(5, new PTicksValue(0, 3840))},
        {"channelvalue", valueSeed(6, new PMidiChannelValue)},
    };
}
