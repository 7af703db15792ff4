#include "midi/channel/pmidichannelvalues.h"

#include "base/object/fclass.h"

CM_IMPLEMENT_CLASS(PMidiVolumeValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiPanValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMidiPanVolumeValue, UIntValue, 1);

void PMidiPanVolumeValue::setPrimaryTarget(UIntValue* target)
{
    primary = target;
}

void PMidiPanVolumeValue::clearTargets()
{
    primary = nullptr;
    text = nullptr;
}

int32 PMidiPanVolumeValue::getValue() const
{
    return primary ? primary->getValue() : UIntValue::getValue();
}

void PMidiPanVolumeValue::setValue(int32 number)
{
    if (primary)
        primary->setValue(number);
    else
        UIntValue::setValue(number);
}

int32 PMidiPanVolumeValue::getMin() const
{
    return primary ? primary->getMin() : UIntValue::getMin();
}

int32 PMidiPanVolumeValue::getMax() const
{
    return primary ? primary->getMax() : UIntValue::getMax();
}

void PMidiPanVolumeValue::toString(Veltraxon::String& out) const
{
    if (text)
        text->toString(out);
    else if (primary)
        primary->toString(out);
    else
        UIntValue::toString(out);
}
