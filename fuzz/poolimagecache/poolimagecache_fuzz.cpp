// The pool's image cache file, read for a pool of three clips' worth of
// media whose images are the waveform records of one stream (stereo
// 16-bit, 20,000 frames), as opening a project does.
#include "audio/events/pmediadescriptor.h"
#include "audio/images/audioimage.h"
#include "audio/pool/ppool.h"
#include "audio/streams/audiomemorystream.h"
#include "base/archive/farchive.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace {

AudioMemoryStream* cacheStream()
{
    static AudioMemoryStream* stream = []
    {
        auto* made = new AudioMemoryStream; // for the life of the process
        made->setChannels(2);
        made->setFrameCount(20000);
        return made;
    }();
    return stream;
}

// Reads its entry as a waveform record of the stream.
class CacheFuzzMedium : public PMediaDescriptor
{
public:
    bool rebuildImage(FArchive& archive) override
    {
        AudioImage image(cacheStream(), nullptr, false);
        const bool read = image.readData(archive);
        const uint32 count = image.getEntryCount();
        for (uint32 i = 0; read && i < count && i < 4096; ++i)
            if (const float* entry = image.getEntry(i)) (void)entry[1];
        return read;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    auto* pool = new PPool;
    for (int i = 0; i < 3; ++i)
    {
        auto* medium = new CacheFuzzMedium;
        pool->insertMedium(medium);
        medium->releaseRef();
    }
    FMemoryStream bytes;
    Fuzzing::fill(bytes, data, size);
    pool->readImageCache(bytes);
    pool->releaseRef();
    return 0;
}
