// The mixer's stored section of hardware effects: a count, then blocks of a
// word and a sized body. Read in both byte orders, as far as the readers go.
#include "audio/mixer/qebexternaleffectmanager.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    for (uint16 order = 0; order < 2; ++order)
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        QebExternalEffectManager::readEffectCount(stream);
        // Every skip moves forward or leaves the stream where it was.
        int64 before = stream.tell();
        while (QebExternalEffectManager::skipEffectBlock(stream))
        {
            const int64 after = stream.tell();
            if (after <= before) __builtin_trap();
            before = after;
        }
        if (stream.tell() != before) __builtin_trap();
    }
    return 0;
}
