#include "base/actions/gmaxundovalue.h"

#include "base/actions/gactionprocessor.h"

void GMaxUndoValue::setValue(int32 number)
{
    const int32 shown = bound(number);
    // Compared with the limit as it was, so dependents hear of a real change.
    UIntValue::setValue(shown);
    GActionProcessor::setUndoLimit(shown >= getMax() ? -1 : shown);
}

int32 GMaxUndoValue::getValue() const
{
    const int32 limit = GActionProcessor::getUndoLimit();
    return limit < 0 ? getMax() : limit;
}
