#include "model/editing/meditvalues.h"

#include "base/strings/utranslator.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

namespace
{

const UTranslatedString lockValuePositionText(u"Position");
const UTranslatedString lockValueSizeText(u"Size");
const UTranslatedString lockValueOtherText(u"Other");

} // namespace

// Numeric flags (0x202), like the integer values the inspector shows.
MLockValue::MLockValue(bool allowUnlocked) : UValue(0x202), allowUnlocked(allowUnlocked) {}

void MLockValue::setValue(int32 value)
{
    value = bound(value);
    if (value == lockFlags) return;
    lockFlags = value;
    changed(kChanged);
}

void MLockValue::toString(Veltraxon::String& out) const
{
    if (lockFlags == 0)
    {
        out.assign(u" - ");
        return;
    }
    out.assign(u"");
    const struct
    {
        int32 bit;
        const UTranslatedString& name;
    } kinds[] = {
        {kPosition, lockValuePositionText}, {kSize, lockValueSizeText}, {kOther, lockValueOtherText}};
    bool first = true;
    for (const auto& kind : kinds)
    {
        if (!(lockFlags & kind.bit)) continue;
        if (!first) out.append(u" + ");
        out.append(kind.name.getText());
        first = false;
    }
}

void MLockValue::fromString(const char16* text)
{
    int32 number = 0;
    if (UIntValue::readEntry(text, lockFlags, number)) editValue(number);
}

int32 MLockValue::lockBitsOf(const MEvent* event)
{
    if (!event) return 0;
    const uint32 locks = event->getFlags();
    return ((locks & MEvent::kPositionLocked) ? kPosition : 0) | ((locks & MEvent::kSizeLocked) ? kSize : 0) |
           ((locks & MEvent::kLocked) ? kOther : 0);
}

void MLockValue::setFromEvent(const MEvent* event)
{
    setValue(lockBitsOf(event));
}

MRelativeTimeValue::MRelativeTimeValue(MEvent* event, MContext* context, int32 mode, bool /*counted*/)
    : TTimeValue(context && event ? TTimeDomain(context->getEventDomain(event)) : TTimeDomain::secondsDomain),
      event(event), context(context), mode(mode)
{
    setLength(true);
    if (mode == kOffset) setRaw(true);
}

void MRelativeTimeValue::setRelative(double value, bool update)
{
    setTime(TTime(getTime().domain, value), update);
}

void MRelativeTimeValue::detach()
{
    event = nullptr;
    context = nullptr;
}
