// The broadcast-wave record, in both byte orders (WAV and AIFF carry it).
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int order : {0, 1})
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        WzMedia::IAttributes* attributes = MediaInfo::newAttributeSet();
        ABroadcastChunkHandler handler(attributes);
        handler.read(&stream, static_cast<int64>(size));
        handler.getSize();
        attributes->release();
    }
    return 0;
}
