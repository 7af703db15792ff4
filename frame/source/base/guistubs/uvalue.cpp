#include "base/guistubs/uvalue.h"

#include "base/notify/fdependencies.h"

#include <cmath>
#include <cstdint>

// Records, so that values derived elsewhere name their true parents. The
// integer value's record creates a value of 0 to 0.
CM_IMPLEMENT_CLASS(UValue, CmObject, 1);
FClass UIntValue::classRecord(
    "UIntValue", &UValue::classRecord, []() -> CmObject* { return new UIntValue(0, 0); }, sizeof(UIntValue), 1);

UValue::UValue(const UValue& other)
    : CmObject(other), value(other.value), minimum(other.minimum), maximum(other.maximum),
      enabled(other.enabled), twoState(other.twoState), displayOnly(other.displayOnly),
      valueKind(other.valueKind), flags(other.flags), tag(other.tag)
{
}

UValue::~UValue()
{
    // A notice queued for the idle cycle must not reach a value that is gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
    if (ownsOwner && owner) owner->releaseRef();
}

int32 UValue::bound(int32 number) const
{
    const int32 low = getMin();
    const int32 high = getMax();
    if (number < low) return low;
    if (number > high) return high;
    return number;
}

int32 UValue::getValue() const
{
    if (twoState) return (flags & kStateBit) ? 1 : 0;
    return value;
}

void UValue::storeValue(int32 number)
{
    if (twoState)
        setFlag(kStateBit, number > 0);
    else
        value = number;
}

void UValue::setValue(int32 number)
{
    number = bound(number);
    if (number == getValue()) return;
    storeValue(number);
    if (isNotifyEnabled()) notifyChanged();
}

void UValue::setValueAndUpdate(int32 number)
{
    storeValue(bound(number));
    update();
}

void UValue::update()
{
    notifyChanged();
}

void UValue::notifyChanged()
{
    if (isImmediate())
        changed(kChanged);
    else
        deferChanged(kChanged);
}

void UValue::setMax(int32 number)
{
    setRange(minimum, number);
}

void UValue::setMin(int32 number)
{
    setRange(number, maximum);
}

void UValue::setRange(int32 newMinimum, int32 newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum < newMinimum ? newMinimum : newMaximum;
    int32 current = getValue();
    if (bound(current) != current) storeValue(bound(current));
}

float UValue::getNormalized() const
{
    const int32 low = getMin();
    const int32 high = getMax();
    if (high == low) return 0.0f;
    return static_cast<float>((static_cast<double>(getValue()) - low) / (static_cast<double>(high) - low));
}

void UValue::setNormalized(float normalized)
{
    double n = normalized < 0.0f ? 0.0 : (normalized > 1.0f ? 1.0 : normalized);
    const int32 low = getMin();
    double number = low + std::lround(n * (static_cast<double>(getMax()) - low));
    setValue(static_cast<int32>(number));
}

void UValue::toString(Veltraxon::String& out) const
{
    out.assign("");
    out.printInt64(getValue());
}

void UValue::fromString(const char16* text)
{
    int64 number = 0;
    if (!text || !Veltraxon::ConstString::scanInt64(text, number)) return;
    if (number < INT32_MIN) number = INT32_MIN;
    if (number > INT32_MAX) number = INT32_MAX;
    setValue(static_cast<int32>(number));
}

void UValue::increment()
{
    if (getValue() < INT32_MAX) setValue(getValue() + 1);
}

void UValue::decrement()
{
    if (getValue() > INT32_MIN) setValue(getValue() - 1);
}

void UValue::setFormatter(CmObject* newOwner, int32 newTag, bool owned)
{
    if (ownsOwner && owner && owner != newOwner) owner->releaseRef();
    owner = newOwner;
    ownsOwner = owned && newOwner;
    tag = newTag;
}

void UValue::setOption(int32 option, bool state)
{
    if (option == 1) setFlag(kEditBracketing, state);
    if (option == 2) setFlag(kOption2, state);
}

bool UValue::hasOption(int32 option) const
{
    if (option == 1) return (flags & kEditBracketing) != 0;
    if (option == 2) return (flags & kOption2) != 0;
    return false;
}

void UValue::didChange(int32 code)
{
    if (owner) owner->update(this, code);
}

void UStringValue::setString(const char16* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : u""));
}

void UStringValue::setString(const Veltraxon::ConstString& newText)
{
    Veltraxon::String wide(newText);
    wide.toWideString();
    if (text == wide.text16()) return;
    text = wide;
    if (isNotifyEnabled()) notifyChanged();
}

void UStringValue::setCString(const char8* newText)
{
    setString(Veltraxon::ConstString(newText ? newText : ""));
}
