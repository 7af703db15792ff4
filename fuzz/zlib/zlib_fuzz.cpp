// The zlib stream: decompression through the program's engine, whole and
// through a decompressing stream that is read and sought in.
#include "storage/streams/fcompressionstream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream source;
        Fuzzing::fill(source, data, size);
        FMemoryStream destination;
        FCompressionStream::decompressStream(source, destination, nullptr, nullptr, 0);
    }
    auto* source = new FMemoryStream;
    Fuzzing::fill(*source, data, size);
    auto* stream = new FCompressionStream(source);
    if (stream->openDecompressor(-1))
    {
        uint8 block[4096];
        for (int i = 0; i < 64 && stream->readRaw(block, sizeof block) > 0; ++i)
        {
        }
        stream->seek(7, 0);
        stream->readRaw(block, 100);
    }
    stream->releaseRef();
    source->releaseRef();
    return 0;
}
