/*
 * Maps one integer from 0 to 24 to a note length and back: toString splits the index by division
 * and remainder, fromString moves it between blocks of eight, and setValue passes a notified
 * change on to the snap. Index 1 to 8 is straight, 9 to 16 triplet, 17 to 24 dotted, each block
 * running from 1/1 to 1/128. The snap is reference counted and shared by copies, so several values
 * can write the same one.
 */
#include "midi/quantize/plengthsnapvalue.h"

#include "model/quantize/pmidilengthsnap.h"

#include "base/strings/utranslator.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PLengthSnapValue, UIntValue, 0);
CM_IMPLEMENT_CLASS(PDrumMapLengthSnapValue, PLengthSnapValue, 0);

namespace
{

const UTranslatedString gLengthSnapQuantizeLink(u"Quantize Link");
const UTranslatedString gLengthSnapDrumMapLink(u"Drum-Map Link");
const UTranslatedString gLengthSnapTriplet(u"Triplet");
const UTranslatedString gLengthSnapDotted(u"Dotted");

// Whole texts must match, case included: "1" differs from "16". Neither pointer may be null.
bool lengthSnapSame(const char16* a, const char16* b)
{
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

} // namespace

PLengthSnapValue::PLengthSnapValue() : UIntValue(0, PMidiLengthSnap::kMaximumIndex), snap(new PMidiLengthSnap) {}

PLengthSnapValue::PLengthSnapValue(const PLengthSnapValue& other) : UIntValue(other), snap(other.snap)
{
    if (snap) snap->retain();
}

PLengthSnapValue::~PLengthSnapValue()
{
    if (snap) snap->releaseRef();
}

void PLengthSnapValue::setSnap(PMidiLengthSnap* newSnap)
{
    if (newSnap == snap) return;
    if (newSnap) newSnap->retain();
    if (snap) snap->releaseRef();
    snap = newSnap;
}

void PLengthSnapValue::setValue(int32 number)
{
    // With notification off or no snap, only the number changes and the snap keeps its index.
    if (!isNotifyEnabled() || !snap)
    {
        UIntValue::setValue(number);
        return;
    }
    number = std::clamp(number, 0, static_cast<int32>(PMidiLengthSnap::kMaximumIndex));
    if (number == getValue()) return;
    storeValue(number);
    snap->setIndex(static_cast<uint16>(number));
    changed(kChanged);
}

const char16* PLengthSnapValue::getLinkText() const
{
    return gLengthSnapQuantizeLink.getText();
}

void PLengthSnapValue::toString(Veltraxon::String& out) const
{
    const int32 index = getValue();
    if (index == 0)
    {
        out.assign(getLinkText());
        return;
    }
    if (index < 1 || index > PMidiLengthSnap::kMaximumIndex)
    {
        out.assign(u"");
        return;
    }
    // Index 12 gives 11 % 8 = 3 and 11 / 8 = 1, hence "1/8 Triplet".
    const int32 exponent = (index - 1) % 8;
    const int32 type = (index - 1) / 8;
    out.printf("1/%d", 1 << exponent);
    if (type == 0) return;
    out.append(u" ");
    out.append(type == 1 ? gLengthSnapTriplet.getText() : gLengthSnapDotted.getText());
}

void PLengthSnapValue::fromString(const char16* text)
{
    if (!text) return;
    const int32 current = getValue();
    int32 next = current;
    if (lengthSnapSame(text, u"T"))
        next = current <= 8 ? current + 8 : current - 8;
    else if (lengthSnapSame(text, u"."))
    {
        // From 1/8 straight (4) to dotted (20) and back; a triplet (12) moves one block up to 20.
        if (current <= 8)
            next = current + 16;
        else if (current > 16)
            next = current - 16;
        else
            next = current + 8;
    }
    else
    {
        static const char16* const kLengthSnapValues[] = {u"1", u"2", u"4", u"8", u"16", u"32", u"64", u"128"};
        next = 1;
        for (int32 i = 0; i < 8; ++i)
            if (lengthSnapSame(text, kLengthSnapValues[i])) next = i + 1;
        // The type is kept by block: "16" gives 5, and with a dotted length current it becomes 21.
        if (current > 16)
            next += 16;
        else if (current > 8)
            next += 8;
    }
    if (next != current) setValue(next);
}

PDrumMapLengthSnapValue::PDrumMapLengthSnapValue()
{
    // The base constructor has already made a plain snap, which setSnap releases. The new one
    // takes over the index first, and releaseRef then drops the creation reference, leaving the
    // value as owner.
    auto* drums = new PDrumMapLengthSnap;
    drums->setIndex(static_cast<uint16>(getValue()));
    setSnap(drums);
    drums->releaseRef();
}

const char16* PDrumMapLengthSnapValue::getLinkText() const
{
    return gLengthSnapDrumMapLink.getText();
}
