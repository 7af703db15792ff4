// Seeds of the MIDI value text harness: the texts our values show, in each
// note name style (class byte, style byte, then the UTF-16 text).
#include "seeds/seeds.h"

#include "base/strings/vstring.h"
#include "midi/channel/pmidichannelvalues.h"
#include "midi/values/midinames.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/values/pprogramvalue.h"
#include "midi/values/pvelocityvalue.h"

#include <string>

namespace
{

// Builds one seed and releases the value, so callers configure it first and don't use it
// afterwards. The kind is written as given, not derived from the value's class, so the two must be
// kept in step by hand at each call.
Seeds::Bytes midiTextSeed(uint8_t kind, int16 style, UValue* value)
{
    // The note name style is shared state. It is set just around toString and then put back, so
    // one seed's style doesn't leak into the next.
    const int16 before = MidiNames::getNoteNameStyle();
    MidiNames::setNoteNameStyle(style);
    Veltraxon::String text;
    value->toString(text);
    MidiNames::setNoteNameStyle(before);
    value->releaseRef();
    const std::u16string wide(text.text16());
    Seeds::Bytes bytes{kind, static_cast<uint8_t>(style)};
    // Low byte first, whatever the machine's own order: 'C' (0x0043) becomes 43 00.
    for (char16_t c : wide)
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

} // namespace

QUIVRA_SEEDS(midivaluetext)
{
    std::vector<Seeds::Seed> seeds;
    // Three seeds for each style. The seeds after the loop use style 0.
    for (int16 style = 0; style < MidiNames::kStyleCount; ++style)
    {
        seeds.push_back(
            {"note61_style" + std::to_string(style), midiTextSeed(0, style, new PMidiNoteValue(61))});
        seeds.push_back(
            {"note0_style" + std::to_string(style), midiTextSeed(0, style, new PMidiNoteValue(0))});
        seeds.push_back({"key_style" + std::to_string(style), midiTextSeed(7, style, new PMidiKeyValue(10))});
    }
    seeds.push_back({"controller", midiTextSeed(1, 0, new PControllerValue(74))});
    seeds.push_back({"controller_off", midiTextSeed(2, 0, new PControllerValueAddOff)});
    seeds.push_back({"program", midiTextSeed(3, 0, new PProgramValue(9))});
    seeds.push_back({"simpleprogram", midiTextSeed(4, 0, new PSimpleProgramValue(9))});
    seeds.push_back({"gmprogram", midiTextSeed(5, 0, new PGmProgramValue(40))});
    seeds.push_back({"bank_off", midiTextSeed(6, 0, new PBankValue(-1))});
    seeds.push_back({"scale", midiTextSeed(9, 0, new PMidiScaleValue(4))});
    seeds.push_back({"ticks", midiTextSeed(10, 0, new PTicksValue(0, 4800000))});
    // The value is changed before the call because midiTextSeed releases it.
    auto* dotted = new PTicksValue(0, 4800000);
    dotted->setValue(720);
    seeds.push_back({"ticks_dotted", midiTextSeed(10, 0, dotted)});
    seeds.push_back({"channel", midiTextSeed(11, 0, new PMidiChannelValue)});
    seeds.push_back({"voice", midiTextSeed(12, 0, new PVoiceValue)});
    seeds.push_back({"velocity", midiTextSeed(13, 0, new PVelocityValue(100))});
    seeds.push_back({"volume_off", midiTextSeed(14, 0, new PMidiVolumeValue)});
    auto* volume = new PMidiVolumeValue;
    volume->setValue(100);
    seeds.push_back({"volume", midiTextSeed(14, 0, volume)});
    auto* pan = new PMidiPanValue;
    pan->setValue(0);
    seeds.push_back({"pan_centre", midiTextSeed(15, 0, pan)});
    // The earlier pan object was released by midiTextSeed, so the pointer needs a new one.
    pan = new PMidiPanValue;
    pan->setValue(-20);
    seeds.push_back({"pan_left", midiTextSeed(15, 0, pan)});
    // The target lives on the stack and isn't released. It stays alive until the function returns,
    // while the knob that points to it is released earlier, inside midiTextSeed.
    PMidiPanValue target;
    target.setValue(64);
    auto* knob = new PMidiPanVolumeValue;
    knob->setPrimaryTarget(&target);
    seeds.push_back({"panvolume", midiTextSeed(16, 0, knob)});
    return seeds;
}

// A note name whose octave number fills 32 bits: the row was the number
// plus 2, which overflowed.
QUIVRA_REGRESSIONS(midivaluetext)
{
    // Built by hand in the layout of midiTextSeed: kind 0, style 0, then 11 characters of two
    // bytes, 24 bytes in all.
    Seeds::Bytes bytes{0, 0};
    for (char16_t c : std::u16string(u"C2147483647"))
    {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return {{"octave_overflow", bytes}};
}
