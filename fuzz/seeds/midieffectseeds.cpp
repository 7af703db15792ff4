// Seeds of the MIDI effects harness: each effect class, a mini sequence, the
// oscillators and the effect ports as the object archive writes them (each
// effect also with its parameters changed), and each MIDI value's binary
// form; the first byte chooses the reader.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"
#include "midi/effects/autopan/pautopanner.h"
#include "midi/effects/base/peventreader.h"
#include "midi/effects/base/ptesteffect.h"
#include "midi/effects/builtin/densityprocessor.h"
#include "midi/effects/builtin/genericccplug.h"
#include "midi/effects/builtin/midicompressor.h"
#include "midi/effects/builtin/midienveloper.h"
#include "midi/effects/builtin/regroover.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/effects/echo/pechogenerator.h"
#include "midi/effects/gate/pmidicontextgate.h"
#include "midi/effects/phrase/phrasor.h"
#include "midi/effects/phrase/pips.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/effects/sequences/ppqoscillator.h"
#include "midi/effects/transformer/ptransformeffect.h"
#include "midi/effects/tuner/hmtprocessor.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/values/pprogramvalue.h"
#include "midi/values/pvelocityvalue.h"
#include "model/access/maccessor.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <string>

namespace
{

// Archives an object as the harness reads it and gives up the caller's reference. The release at
// the end lets the seed table pass a fresh object straight in, so a caller must not touch the
// object afterwards.
Seeds::Bytes objectSeed(CmObject* object)
{
    FMemoryStream stream;
    // The leading 0 chooses the object reader. valueSeed writes 1 to 12 in the same place, so the
    // two kinds of seed never share a first byte.
    stream.writeInt8(0);
    {
        // The inner block ends the archive's life before the stream is read, so anything it still
        // writes on destruction is part of the seed.
        FNewArchive writer(&stream, true);
        writer.writeObject(object);
    }
    object->releaseRef();
    return Seeds::contentOf(stream);
}

// Writes the kind byte and then the value's own binary form, with no archive around it. Like
// objectSeed it uses up the caller's reference. The kind has to match the class passed in:
// PVelocityValue goes with 7, for example, and a mismatch would feed the bytes to another value's
// reader.
Seeds::Bytes valueSeed(uint8 kind, UValue* value)
{
    FMemoryStream stream;
    stream.writeInt8(static_cast<int8>(kind));
    value->save(stream);
    value->releaseRef();
    return Seeds::contentOf(stream);
}

// Makes an effect with its default settings and then overrides some of them by tag. The returned
// object still carries its creation reference, which objectSeed later releases.
template <class Effect>
Effect* changed(std::initializer_list<std::pair<int32, int32>> values)
{
    auto* effect = new Effect;
    // Pairs are applied in the order listed. A tag the effect has no parameter for is skipped
    // silently, so a mistyped tag shows up only as a seed that lacks the change.
    for (auto [tag, value] : values)
        if (UValue* parameter = effect->getParameterByTag(tag)) parameter->setValue(value);
    return effect;
}

// Starts from changed() for the two mode parameters, then fills chord entries directly, since
// those are reached through chordAt and not by a parameter tag.
ChordProcessor* chordSeed()
{
    auto* chord = changed<ChordProcessor>({{ChordProcessor::kChordMode, ChordProcessor::kOneOctave},
                                           {ChordProcessor::kSwitchMode, ChordProcessor::kVelocitySwitch}});
    // All four calls go to the same entry, the one for (60, 0). The last number, 127, is the
    // highest note MIDI allows.
    for (int32 n : {60, 64, 67, 127})
        chord->chordAt(ChordProcessor::entryOf(60, 0)).set(n);
    // A second entry that differs in both arguments, so the stored table is filled in more than
    // one place.
    chord->chordAt(ChordProcessor::entryOf(62, 3)).set(5);
    return chord;
}

// Builds the preset from condition and action text, so the seed holds what the preset's own
// parsers make of these strings.
PTransformEffect* transformerSeed()
{
    auto* effect = new PTransformEffect;
    effect->getPreset().readConditions(u"( Type is 144 )");
    effect->getPreset().readActions(u"Value1 add 12");
    effect->getPreset().setFunction(logicalPreset::kInsert);
    // Publishing comes last, when the conditions, the actions and the function are all in the
    // preset; a later change to the preset would come after this step.
    effect->publishPreset();
    return effect;
}

// A part with a chord, a later note and a pitch bend, as a drop brings it.
MMidiPartEvent* partSeed()
{
    // The casts give both null arguments a type, which selects the constructor taking a tempo
    // track and a signature track.
    auto* part = new MMidiPartEvent(u"Riff", TTimeDomain(static_cast<Veltraxon::ITempoTrack*>(nullptr),
                                                         static_cast<Veltraxon::ISignatureTrack*>(nullptr)));
    // Every event goes in through this one write accessor, which is released below before the part
    // is handed on.
    MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kWrite);
    // Two notes share start 0 and form the chord; the third starts at 480. Each is 240 long, so
    // the last ends at 720, well inside the part's length of 1920.
    for (auto [start, pitch] : {std::pair{0.0, 60}, std::pair{0.0, 64}, std::pair{480.0, 67}})
    {
        auto* note = new MMidiNote(uint8(pitch), 100);
        note->setStart(start);
        note->setLength(240.0);
        accessor->insert(note);
    }
    // The bend starts at 200 but is inserted after the note at 480, so the insertion order is not
    // the time order.
    auto* bend = new MMidiPitchBend(0, 64);
    bend->setStart(200.0);
    accessor->insert(bend);
    accessor->release();
    part->setLength(1920.0);
    return part;
}

} // namespace

// Objects that need more than a constructor and parameter tags are prepared first; the table then
// archives everything.
QUIVRA_SEEDS(midieffects)
{
    auto* sequence = new MiniSequence(1920, 120, false, true, 36, 38, 42, -1, 7, -1);
    // The default pattern is set up before the controller event is appended, so the archived
    // sequence holds both.
    sequence->initDefaultPattern();
    NoteVector controller;
    // The status byte 0xB0 is 176, beyond the range of int8. The cast keeps the bit pattern and
    // stores it as -80.
    controller.controllerValue1 = int8(0xB0);
    sequence->getControllerEvents().append(controller, 2);
    auto* phrase = new PIpsPhraseOscillator;
    phrase->isPhraseOscillator = true;
    auto* note = new PMidiNoteValue(10, 100);
    // 64 lies between the two constructor arguments, 10 and 100.
    note->setValue(64);
    auto* scale = new PMidiScaleValue;
    scale->setValue(3);
    // Each prepared object may appear in one entry only, because objectSeed and valueSeed release
    // what they get. Sequence, phrase, note and scale are therefore named once each. To store an
    // effect both new and changed, as with the arpeggiator, the table makes two separate objects.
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
        {"arpeggiator", objectSeed(new PMidiArpeggiator)},
        {"arpeggiator-changed", objectSeed(changed<PMidiArpeggiator>({{PMidiArpeggiator::kTab1, 3},
                                                                      {PMidiArpeggiator::kTab1 + 1, 1},
                                                                      {PMidiArpeggiator::kRecMode, 1},
                                                                      {PMidiArpeggiator::kMode, 1},
                                                                      {PMidiArpeggiator::kRange, 30}}))},
        {"chord", objectSeed(chordSeed())},
        {"phrasepart", objectSeed(partSeed())},
        {"phrasemodule", objectSeed(changed<Phrasor>({{Phrasor::kStd1 + 4, 1}, {PIps::kPolyphony, 3}}))},
        {"transformer", objectSeed(transformerSeed())},
        {"microtuner", objectSeed(changed<HmtProcessor>(
                           {{HmtProcessor::kConvertMode, 1}, {HmtProcessor::kOffset1 + 4, -14}}))},
        {"autopan",
         objectSeed(changed<PAutoPanner>({{PAutoPanner::kType, 7}, {PAutoPanner::kMinValue, 20}}))},
        {"echo", objectSeed(changed<PEchoGenerator>(
                     {{PEchoGenerator::kEchoDecay, 50}, {PEchoGenerator::kQuantize, 120}}))},
        {"phraseplayer", objectSeed(changed<PIps>({{PIps::kPlayMode, 2},
                                                   {PIps::kHold, 1},
                                                   {PIps::kLoop, 1},
                                                   {PIps::kPositionOsc, 0},
                                                   {PIps::kMod1Tag, 6}}))},
        {"contextgate", objectSeed(changed<PMidiContextGate>({{PMidiContextGate::kGlobalModeMono, 1},
                                                              {PMidiContextGate::kChordMode, 1},
                                                              {PMidiContextGate::kMonoChannel, 4}}))},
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
        {"velocityvalue", valueSeed(7, new PVelocityValue(100))},
        {"programvalue", valueSeed(8, new PProgramValue(-1))},
        {"simpleprogramvalue", valueSeed(9, new PSimpleProgramValue(12))},
        {"gmprogramvalue", valueSeed(10, new PGmProgramValue(127))},
        {"bankvalue", valueSeed(11, new PBankValue(300))},
        {"voicevalue", valueSeed(12, new PVoiceValue)},
    };
}

// An oscillator whose stored start lies beyond every 64-bit tick count: the
// grid step cast it to an integer as it was.
QUIVRA_REGRESSIONS(midieffects)
{
    // Built with an ordinary start of 0.0 and moved afterwards. A signed 64-bit integer ends near
    // 9.2e18, so 2.8e214 cannot be cast to one.
    auto* far = new PpqOscillator(PpqOscillator::kRampUp, 1920, 120, 0, 127, 0.0);
    far->setStart(2.8e214);
    // Ends so far apart that their difference overflowed 32 bits.
    auto* wide = new PpqOscillator;
    // The ends come in through restoreAttributes, the way stored settings do. Their distance is
    // 2147483647 + 2147483648 = 4294967295, about twice what a signed 32-bit integer can hold.
    FAttributes ends;
    ends.setInt("type", PpqOscillator::kSine);
    ends.setInt("length", 1920);
    ends.setInt("density", 120);
    ends.setInt("min", INT32_MIN);
    ends.setInt("max", INT32_MAX);
    wide->restoreAttributes(ends);
    // A slot index beyond every slot: the device identifier was made of it.
    Seeds::Bytes farSlot = objectSeed(new PMidiEffectBase);
    // The name serves as a landmark for finding the slot index in the archived bytes, so it must
    // match the name the effect is stored with, byte for byte.
    const std::string name = "No Effect";
    auto at = std::search(farSlot.begin(), farSlot.end(), name.begin(), name.end());
    if (at - farSlot.begin() >= 4)
    {
        // The name's record: its byte count, then the bytes; the index follows.
        const auto text = static_cast<size_t>(at - farSlot.begin());
        // Puts the count together from four bytes, lowest first: 0A 00 00 00 gives 10. Each byte
        // is widened to uint32 before the shift, because a high byte of 0x80 or more shifted by 24
        // would not fit a signed int.
        const uint32 length = uint32(farSlot[text - 4]) | uint32(farSlot[text - 3]) << 8 |
                              uint32(farSlot[text - 2]) << 16 | uint32(farSlot[text - 1]) << 24;
        // Steps over the name by its stored count and not by name.size(), so any bytes the record
        // counts beyond the visible characters are skipped too. With the text at 50 and a count of
        // 10, the index is at 60.
        const size_t index = text + length;
        // Writes FF FF FF 7F, which read lowest byte first is 0x7FFFFFFF, the largest signed
        // 32-bit number. The size test keeps the writes inside the buffer.
        for (size_t i = 0; i < 4 && index + i < farSlot.size(); ++i)
            farSlot[index + i] = i == 3 ? 0x7F : 0xFF;
    }
    // The two oscillators are archived here, while farSlot already holds finished bytes and goes
    // in as it is.
    return {
        {"fault-1-oscillator-start-out-of-range", objectSeed(far)},
        {"fault-2-oscillator-ends-far-apart", objectSeed(wide)},
        {"fault-3-slot-index-out-of-range", farSlot},
    };
}
