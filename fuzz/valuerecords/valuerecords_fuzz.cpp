// The binary records of the value kinds that read streams: the first byte
// picks the class by name (string list, float, rational, colour, date), the
// rest is the record its `load` reads (records one after the other), in the
// host's byte order or, with the first byte's top bit, reversed.
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kClasses[] = {"UStringListValue", "UFloatValue", "URationalValue", "UColorValue",
                                           "UDateValue"};
    if (size < 1) return 0;
    const char* name = kClasses[(data[0] & 0x7F) % (sizeof(kClasses) / sizeof(kClasses[0]))];
    CmObject* made = FClassRegistry::instance()->createInstance(name);
    if (!made) return 0;
    auto* value = static_cast<UValue*>(made);
    FMemoryStream stream;
    stream.writeRaw(data + 1, static_cast<int64>(size - 1));
    stream.seek(0, 0);
    if (data[0] & 0x80) stream.setByteOrder(1);
    while (value->load(stream))
    {
    }
    Veltraxon::String text;
    value->toString(text);
    FMemoryStream written;
    value->save(written);
    made->releaseRef();
    return 0;
}
