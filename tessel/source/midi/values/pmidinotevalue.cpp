#include "midi/values/pmidinotevalue.h"

#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstreamer.h"
#include "base/strings/utranslator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

CM_IMPLEMENT_CLASS(PMidiNoteValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiKeyValue, UStringListValue, 1);
CM_IMPLEMENT_CLASS(PMidiScaleValue, UStringListValue, 1);
CM_IMPLEMENT_CLASS(PControllerValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PControllerValueAddOff, PControllerValue, 1);
CM_IMPLEMENT_CLASS(PTicksValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiChannelValue, UIntValue, 1);

namespace
{

const char8* const kKeyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

const UTranslatedString gNoneText("None");
const UTranslatedString gOffText("Off");
const UTranslatedString gAnyText("Any");

bool writeRange(Veltraxon::FStreamer& stream, const UValue& value)
{
    return stream.writeInt32(value.getMin()) && stream.writeInt32(value.getMax()) &&
           stream.writeInt32(value.getValue());
}

// Reads the three integers; the range is taken within [lowest, highest].
bool readRange(Veltraxon::FStreamer& stream, UValue& value, int32 lowest, int32 highest, bool takeRange)
{
    int32 minimum = 0;
    int32 maximum = 0;
    int32 number = 0;
    if (!stream.readInt32(minimum) || !stream.readInt32(maximum) || !stream.readInt32(number)) return false;
    if (takeRange)
    {
        minimum = std::clamp(minimum, lowest, highest);
        maximum = std::clamp(maximum, minimum, highest);
        // The maximum first, so that a raised minimum cannot pass the old one.
        value.setMax(maximum);
        value.setMin(minimum);
        value.setMax(maximum);
    }
    value.setValue(number);
    return true;
}

// A list value of fixed entries takes only its index back.
bool restoreListValue(FAttributes& attributes, UValue& value)
{
    int64 number = 0;
    if (attributes.getInt64("Value", number) && number >= INT32_MIN && number <= INT32_MAX)
        value.setValue(static_cast<int32>(number));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// PMidiNoteValue

PMidiNoteValue::PMidiNoteValue(int32 minimum, int32 maximum)
    : UIntValue(std::clamp(minimum, -1, 127), std::clamp(maximum, -1, 127))
{
}

void PMidiNoteValue::setMin(int32 number)
{
    UIntValue::setMin(std::clamp(number, -1, 127));
}

void PMidiNoteValue::setMax(int32 number)
{
    if (number > 127) return;
    UIntValue::setMax(std::max(number, -1));
}

void PMidiNoteValue::noteName(int32 note, Veltraxon::String& out)
{
    if (note < 0 || note > 127)
    {
        out.assign(gNoneText.getText());
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%s%d", kKeyNames[note % 12], note / 12 - 2);
    out.assign(text);
}

void PMidiNoteValue::toString(Veltraxon::String& out) const
{
    noteName(getValue(), out);
}

bool PMidiNoteValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiNoteValue::load(Veltraxon::FStreamer& stream)
{
    return readRange(stream, *this, -1, 127, true);
}

// ---------------------------------------------------------------------------
// PMidiKeyValue

PMidiKeyValue::PMidiKeyValue()
{
    for (const char8* name : kKeyNames)
    {
        Veltraxon::String text(name);
        appendString(text.text16());
    }
    setValue(0);
}

bool PMidiKeyValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiKeyValue::load(Veltraxon::FStreamer& stream)
{
    // The list decides the range; only the key is taken.
    return readRange(stream, *this, 0, 11, false);
}

bool PMidiKeyValue::storeAttributes(FAttributes& attributes)
{
    return UValue::storeAttributes(attributes);
}

bool PMidiKeyValue::restoreAttributes(FAttributes& attributes)
{
    return restoreListValue(attributes, *this);
}

// ---------------------------------------------------------------------------
// PMidiScaleValue

PMidiScaleValue::PMidiScaleValue()
{
    for (int32 i = 0; i <= MScaleProcessor::kNoScale; ++i)
        appendString(MScaleProcessor::getScaleKey(i));
    setValue(getNoScaleIndex());
}

bool PMidiScaleValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiScaleValue::load(Veltraxon::FStreamer& stream)
{
    return readRange(stream, *this, 0, MScaleProcessor::kNoScale, false);
}

bool PMidiScaleValue::storeAttributes(FAttributes& attributes)
{
    return UValue::storeAttributes(attributes);
}

bool PMidiScaleValue::restoreAttributes(FAttributes& attributes)
{
    return restoreListValue(attributes, *this);
}

// ---------------------------------------------------------------------------
// PControllerValue

PControllerValue::PControllerValue() : UIntValue(0, 127) {}

PControllerValue::PControllerValue(int32 minimum) : UIntValue(minimum, 127) {}

const char8* PControllerValue::controllerName(int32 number)
{
    switch (number)
    {
    case 0:
        return "Bank Select";
    case 1:
        return "Modulation";
    case 2:
        return "Breath";
    case 4:
        return "Foot";
    case 5:
        return "Portamento Time";
    case 6:
        return "Data Entry";
    case 7:
        return "Volume";
    case 8:
        return "Balance";
    case 10:
        return "Pan";
    case 11:
        return "Expression";
    case 64:
        return "Sustain";
    case 65:
        return "Portamento";
    case 66:
        return "Sostenuto";
    case 67:
        return "Soft Pedal";
    case 91:
        return "Reverb";
    case 92:
        return "Tremolo";
    case 93:
        return "Chorus";
    case 94:
        return "Detune";
    case 95:
        return "Phaser";
    default:
        return nullptr;
    }
}

void PControllerValue::toString(Veltraxon::String& out) const
{
    const int32 number = getValue();
    char text[48];
    if (const char8* name = controllerName(number))
        std::snprintf(text, sizeof text, "%d %s", number, name);
    else
        std::snprintf(text, sizeof text, "%d", number);
    out.assign(text);
}

bool PControllerValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PControllerValue::load(Veltraxon::FStreamer& stream)
{
    // The range is the class's own; only the number is taken.
    return readRange(stream, *this, getMin(), 127, false);
}

PControllerValueAddOff::PControllerValueAddOff() : PControllerValue(-1)
{
    setValue(-1);
}

void PControllerValueAddOff::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
    {
        out.assign(gOffText.getText());
        return;
    }
    out.assign("");
    out.printInt64(getValue());
}

// ---------------------------------------------------------------------------
// PTicksValue and PMidiChannelValue

bool PTicksValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PTicksValue::load(Veltraxon::FStreamer& stream)
{
    return readRange(stream, *this, 0, 0x3FFFFFFF, true);
}

void PMidiChannelValue::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
    {
        out.assign(gAnyText.getText());
        return;
    }
    out.assign("");
    out.printInt64(getValue() + 1);
}

bool PMidiChannelValue::save(Veltraxon::FStreamer& stream) const
{
    return writeRange(stream, *this);
}

bool PMidiChannelValue::load(Veltraxon::FStreamer& stream)
{
    return readRange(stream, *this, -1, 15, false);
}
