/*
 * Presents the processor's shared undo limit as a bounded integer, translating between the maximum
 * and the negative limit that means none. Reading, writing and text conversion all go through that
 * limit.
 */
#include "base/actions/gmaxundovalue.h"

#include "base/actions/gactionprocessor.h"
#include "base/strings/vstring.h"

void GMaxUndoValue::setValue(int32 number)
{
    const int32 shown = bound(number);
    // Compared with the limit as it was, so dependents hear of a real change.
    UIntValue::setValue(shown);
    // With the maximum at 100000, entering 250 sets 250 and entering 100000 sets -1.
    GActionProcessor::setUndoLimit(shown >= getMax() ? -1 : shown);
}

int32 GMaxUndoValue::getValue() const
{
    const int32 limit = GActionProcessor::getUndoLimit();
    return limit < 0 ? getMax() : limit;
}

void GMaxUndoValue::toString(Veltraxon::String& out) const
{
    if (getValue() >= getMax())
    {
        static const char16 infinity[] = {0x221E, 0};
        out = Veltraxon::String(infinity);
        return;
    }
    UIntValue::toString(out);
}

void GMaxUndoValue::fromString(const char16* text)
{
    // Null, empty and "-5" all end here, and so does the infinity sign, so what toString shows
    // reads back unchanged.
    if (!text || *text < u'0' || *text > u'9')
    {
        setValue(getMax());
        return;
    }
    UIntValue::fromString(text);
}
