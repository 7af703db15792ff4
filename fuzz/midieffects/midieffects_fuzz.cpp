// The MIDI effects' stored state and the binary forms of their values.
// The first byte chooses: 0 an object archive holding an effect, a mini
// sequence, an oscillator, an effect port or a MIDI part (imported as a
// phrase player's phrase) (read by class name, then
// stored as attributes, restored into a fresh object of its class, written
// again and, for an effect, given a few events and a slice); 1 to 6 the
// binary form of a note, key, scale, controller, ticks or channel value; 7
// to 12 that of a velocity, program, simple program, General MIDI program,
// bank or voice value.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/effects/phrase/pips.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/effects/sequences/ppqoscillator.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/values/pprogramvalue.h"
#include "midi/values/pvelocityvalue.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <memory>

namespace
{

void exerciseEffect(PMidiEffectBase& effect)
{
    for (uint8 status : {0x90, 0x80, 0xB0, 0xC0})
    {
        auto* event = new PMidiEvent(status, 60, 100);
        event->setTime(10.0);
        event->setLength(100.0);
        effect.sendEvent(event);
        event->setTime(-1.0);
        event->setFlags(PMidiEvent::kImmediate);
        effect.processEvent(event);
        event->releaseRef();
    }
    PMidiSliceRecord slice;
    slice.end = 480.0;
    slice.bound = 480.0;
    effect.playSlice(slice);
}

void readObject(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    stream.writeRaw(data, static_cast<int64>(size));
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject(nullptr, false);
    if (!object) return;
    auto* state = new FAttributes;
    object->storeAttributes(*state);
    if (CmObject* fresh = object->classInfo()->createInstance())
    {
        fresh->restoreAttributes(*state);
        fresh->releaseRef();
    }
    state->releaseRef();
    if (auto* effect = dynamic_cast<PMidiEffectBase*>(object)) exerciseEffect(*effect);
    // A dropped MIDI part becomes a phrase player's phrase.
    if (auto* part = dynamic_cast<MMidiPartEvent*>(object))
    {
        auto* player = new PIps;
        if (player->importPhrase(part, 4, 4)) exerciseEffect(*player);
        player->releaseRef();
    }
    if (auto* sequence = dynamic_cast<MiniSequence*>(object))
    {
        sequence->getLowestPitch();
        sequence->countPositions();
        sequence->findIndexAt(100.0, -1);
        for (int32 i = -1; i <= sequence->countNotes(); ++i)
        {
            sequence->getPitchAt(i);
            sequence->getPositionAt(i);
        }
    }
    if (auto* oscillator = dynamic_cast<PpqOscillator*>(object))
    {
        for (double at : {-100.0, 0.0, 479.5, 1e6})
        {
            oscillator->getValue(at);
            oscillator->getNextStep(at);
        }
        oscillator->nextCycle();
    }
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(object);
    object->releaseRef();
}

template <class Value>
void loadValue(const uint8_t* data, size_t size)
{
    FMemoryStream stream;
    stream.writeRaw(data, static_cast<int64>(size));
    stream.rewind();
    auto* value = new Value;
    if (value->load(stream))
    {
        Veltraxon::String text;
        value->toString(text);
        FMemoryStream out;
        value->save(out);
    }
    value->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    switch (data[0])
    {
    case 0:
        readObject(rest, restSize);
        break;
    case 1:
        loadValue<PMidiNoteValue>(rest, restSize);
        break;
    case 2:
        loadValue<PMidiKeyValue>(rest, restSize);
        break;
    case 3:
        loadValue<PMidiScaleValue>(rest, restSize);
        break;
    case 4:
        loadValue<PControllerValue>(rest, restSize);
        break;
    case 5:
        loadValue<PTicksValue>(rest, restSize);
        break;
    case 6:
        loadValue<PMidiChannelValue>(rest, restSize);
        break;
    case 7:
        loadValue<PVelocityValue>(rest, restSize);
        break;
    case 8:
        loadValue<PProgramValue>(rest, restSize);
        break;
    case 9:
        loadValue<PSimpleProgramValue>(rest, restSize);
        break;
    case 10:
        loadValue<PGmProgramValue>(rest, restSize);
        break;
    case 11:
        loadValue<PBankValue>(rest, restSize);
        break;
    case 12:
        loadValue<PVoiceValue>(rest, restSize);
        break;
    default:
        break;
    }
    return 0;
}
