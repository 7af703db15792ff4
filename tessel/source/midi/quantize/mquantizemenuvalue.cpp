#include "midi/quantize/mquantizemenuvalue.h"

#include "base/values/ustringlistvalue.h"

UStringListValue* createQuantizeMenuValue()
{
    return new UStringListValue;
}
