// The broadcast-wave record, in both byte orders (WAV and AIFF carry it):
// reading leaves the bytes as they were, and the record rewritten in place
// reads back with the texts it was read with.
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "support/fuzzing.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

std::string textOf(WzMedia::IAttributes* attributes, const char* key)
{
    std::string value;
    MediaInfo::getText(attributes, key, value);
    return value;
}

} // namespace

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
        if (stream.getSize() != static_cast<int64>(size) ||
            (size > 0 && std::memcmp(stream.getData(), data, size) != 0))
        {
            std::fprintf(stderr, "reading changed the record\n");
            std::abort();
        }
        stream.rewind();
        handler.write(&stream, static_cast<int64>(size));
        stream.rewind();
        WzMedia::IAttributes* again = MediaInfo::newAttributeSet();
        ABroadcastChunkHandler(again).read(&stream, static_cast<int64>(size));
        for (const char* key : {"AudioBWFDescription", "MediaAuthor", "AudioBWFOrigRef"})
            if (textOf(attributes, key) != textOf(again, key))
            {
                std::fprintf(stderr, "%s changed when rewritten\n", key);
                std::abort();
            }
        again->release();
        attributes->release();
    }
    return 0;
}
