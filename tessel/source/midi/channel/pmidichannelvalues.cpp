#include "midi/channel/pmidichannelvalues.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"

CM_IMPLEMENT_CLASS(PMidiPanVolumeValue, UValue, 1);

namespace
{

const UTranslatedString gChannelValueOffText("Off");

void channelValueNumber(int64 number, Veltraxon::String& out)
{
    out.assign("");
    out.printInt64(number);
}

} // namespace

PMidiVolumeValue::PMidiVolumeValue() : PMixerGroupdBValue(-1.0f, 127.0f)
{
    setDefault(100.0f);
    setPrecision(0);
}

float PMidiVolumeValue::getNormalized() const
{
    if (getFloat() < 0.0f) return 0.0f;
    // Counts steps up from the minimum: 0 gives 1/128, 63 gives 64/128 = 0.5 and 100 gives
    // 101/128.
    return float(double(getFloat()) - getMin()) / 128.0f;
}

void PMidiVolumeValue::setNormalized(float normalized)
{
    // Written as a negated test so that NaN, which fails every comparison, is turned away like a
    // negative position.
    if (!(normalized >= 0.0f)) return;
    // The cast drops the fraction: 0.5 gives -1 + 64 = 63, and a position under 1/128 stays at -1,
    // "Off".
    setFloat(float(getMin() + int32(double(normalized) * 128.0)));
}

void PMidiVolumeValue::toString(Veltraxon::String& out) const
{
    if (getFloat() < 0.0f)
        out.assign(gChannelValueOffText.getText());
    else
        channelValueNumber(int64(getFloat()), out);
}

PMidiPanValue::PMidiPanValue() : UIntValue(-64, 64)
{
    // Starts at "Off", although getDefault reports the centre.
    storeValue(-64);
}

bool PMidiPanValue::getDefault(int32& out) const
{
    out = 0;
    return true;
}

void PMidiPanValue::toString(Veltraxon::String& out) const
{
    const int32 number = getValue();
    if (number == -64)
        out.assign(gChannelValueOffText.getText());
    else if (number == 0)
        out.assign("C"); // a sign, not a word: never translated
    else
        channelValueNumber(number, out);
}

PMidiPanVolumeValue::PMidiPanVolumeValue() = default;

void PMidiPanVolumeValue::clearTargets()
{
    primary = nullptr;
    text = nullptr;
}

int32 PMidiPanVolumeValue::getValue() const
{
    return primary ? primary->getValue() : 0;
}

void PMidiPanVolumeValue::setValue(int32 number)
{
    if (primary) primary->setValue(number);
}

int32 PMidiPanVolumeValue::getMin() const
{
    return primary ? primary->getMin() : 0;
}

int32 PMidiPanVolumeValue::getMax() const
{
    return primary ? primary->getMax() : 0;
}

void PMidiPanVolumeValue::enableNotify(bool on)
{
    if (primary) primary->enableNotify(on);
}

// One step of the target's own integers, whatever its kind steps by.
void PMidiPanVolumeValue::increment()
{
    // Steps through editValue, so a step reaches the target the same way as a typed-in edit.
    if (primary) primary->editValue(primary->getValue() + 1);
}

void PMidiPanVolumeValue::decrement()
{
    if (primary) primary->editValue(primary->getValue() - 1);
}

void PMidiPanVolumeValue::editValue(int32 number)
{
    if (primary) primary->editValue(number);
}

void PMidiPanVolumeValue::beginEdit()
{
    if (primary) primary->beginEdit();
}

void PMidiPanVolumeValue::endEdit()
{
    if (primary) primary->endEdit();
}

bool PMidiPanVolumeValue::isEditing() const
{
    return primary && primary->isEditing();
}

void PMidiPanVolumeValue::toString(Veltraxon::String& out) const
{
    if (text)
        text->toString(out);
    else if (primary)
        primary->toString(out);
    else
        out.assign("");
}

void PMidiPanVolumeValue::fromString(const char16* typed)
{
    if (text)
        text->fromString(typed);
    else if (primary)
        primary->fromString(typed);
}
