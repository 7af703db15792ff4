// Seeds of the value records harness: each kind's own binary record, written
// by its `save`, behind the byte that picks the class.
#include "seeds/seeds.h"

#include "base/streams/fmemorystream.h"
#include "base/time/cmdate.h"
#include "base/values/udatevalue.h"
#include "base/values/ufloatvalue.h"
#include "base/values/urationalvalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/values/ucolorvalue.h"

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

// The class bytes the harness reads: string list, float, rational, colour, date.
Bytes recordOf(uint8_t kind, const UValue& value, bool reversed = false)
{
    FMemoryStream stream;
    if (reversed) stream.setByteOrder(1);
    value.save(stream);
    Bytes bytes = Seeds::contentOf(stream);
    bytes.insert(bytes.begin(), static_cast<uint8_t>(kind | (reversed ? 0x80 : 0)));
    return bytes;
}

} // namespace

QUIVRA_SEEDS(valuerecords)
{
    const char16* const names[] = {u"Mono", u"Stereo", u"5.1 Surround \u00e9", u"", nullptr};
    UStringListValue list(names);
    UStringListValue empty;
    UFloatValue level(-96.0f, 12.0f);
    level.setFloat(-6.5f);
    URationalValue signature;
    signature.setFraction(6, 8);
    UColorValue colour;
    colour.setValue(0xFF8000);
    UDateValue date;
    date.setDate(CmDate(24, 12, 2008));
    return {
        {"stringlist", recordOf(0, list)},
        {"stringlist-swapped", recordOf(0, list, true)},
        {"stringlist-empty", recordOf(0, empty)},
        {"float", recordOf(1, level)},
        {"float-swapped", recordOf(1, level, true)},
        {"rational", recordOf(2, signature)},
        {"colour", recordOf(3, colour)},
        {"date", recordOf(4, date)},
    };
}
