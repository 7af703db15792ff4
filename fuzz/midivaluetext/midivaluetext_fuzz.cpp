// Typed text as the MIDI values read it (value boxes, and plug-in views
// through the value face): the first byte picks the value class, the second
// the note name style, the rest is UTF-16 text. Whatever is read must stay
// within the value's range, and a note's own text must read back as it.
#include "base/strings/vstring.h"
#include "midi/channel/pmidichannelvalues.h"
#include "midi/values/midinames.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/values/pprogramvalue.h"
#include "midi/values/pvelocityvalue.h"
#include "model/events/prootkeyvalue.h"
#include "support/text.h"

#include <cstdlib>
#include <memory>

namespace
{

UValue* newMidiTextValue(uint8_t kind)
{
    switch (kind % 17)
    {
    case 0:
        return new PMidiNoteValue(60);
    case 1:
        return new PControllerValue(7);
    case 2:
        return new PControllerValueAddOff(7);
    case 3:
        return new PProgramValue(5);
    case 4:
        return new PSimpleProgramValue(5);
    case 5:
        return new PGmProgramValue(5);
    case 6:
        return new PBankValue(5);
    case 7:
        return new PMidiKeyValue(4);
    case 8:
        return new PRootKeyValue;
    case 9:
        return new PMidiScaleValue(3);
    case 10:
        return new PTicksValue(0, 4800000);
    case 11:
        return new PMidiChannelValue;
    case 12:
        return new PVoiceValue;
    case 14:
        return new PMidiVolumeValue;
    case 15:
        return new PMidiPanValue;
    case 16:
    {
        // The knob over a pan that outlives it, as the channel's does.
        static PMidiPanValue* target = new PMidiPanValue;
        target->setValue(0);
        auto* knob = new PMidiPanVolumeValue;
        knob->setPrimaryTarget(target);
        return knob;
    }
    default:
        return new PVelocityValue(64);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    MidiNames::setNoteNameStyle(static_cast<int16>(data[1] % MidiNames::kStyleCount));
    const std::u16string text = Fuzzing::text16(data + 2, size - 2);
    UValue* value = newMidiTextValue(data[0]);
    value->fromString(text.c_str());
    if (value->getValue() < value->getMin() || value->getValue() > value->getMax()) std::abort();
    Veltraxon::String shown;
    value->toString(shown);
    const int32 read = value->getValue();
    value->increment();
    value->decrement();
    if (value->isTypeOf("PMidiNoteValue"))
    {
        value->setValue(read == 0 ? 1 : 0);
        value->fromString(shown.text16());
        if (value->getValue() != read) std::abort();
    }
    value->asInterface()->fromString(text.c_str());
    value->releaseRef();
    return 0;
}
