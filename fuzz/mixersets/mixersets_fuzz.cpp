// Stored mixer layouts from older mixer settings: the bytes read as a mixer
// set and as a lone folder, written again and read back, and stored in the
// attribute form and restored. A damaged count must fail the read without
// sizing anything from it.
#include "audio/mixer/pmixerset.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace
{

template <class Object>
void readWriteAndRestore(FMemoryStream& stream)
{
    stream.rewind();
    auto* object = new Object;
    bool read = false;
    {
        FNewArchive archive(&stream, false);
        read = object->readBinary(archive);
    }
    if (read)
    {
        FMemoryStream again;
        {
            FNewArchive archive(&again, true);
            object->writeBinary(archive);
        }
        again.rewind();
        auto* back = new Object;
        {
            FNewArchive archive(&again, false);
            back->readBinary(archive);
        }
        back->releaseRef();
    }
    auto* stored = new FAttributes;
    object->storeAttributes(*stored);
    auto* restored = new Object;
    restored->restoreAttributes(*stored);
    restored->releaseRef();
    stored->releaseRef();
    object->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    readWriteAndRestore<PMixerSet>(stream);
    readWriteAndRestore<PMixerSetFolder>(stream);
    return 0;
}
