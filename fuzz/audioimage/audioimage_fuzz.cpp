// Waveform image files and the image records of archives, read for one
// stream (stereo 16-bit, 20,000 frames), as opening an audio file does.
#include "audio/images/audioimage.h"
#include "audio/streams/audiomemorystream.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "support/fuzzing.h"
#include "support/startup.h"

namespace {

AudioMemoryStream* imagedStream()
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

void touchEntries(const AudioImage& image)
{
    const uint32 count = image.getEntryCount();
    for (uint32 i = 0; i < count && i < 4096; ++i)
        if (const float* entry = image.getEntry(i)) (void)entry[1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    AudioMemoryStream* stream = imagedStream();
    const std::string file = Fuzzing::asFile(data, size, "input.peak");
    if (!file.empty())
    {
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        AudioImageHeader header;
        AudioImage::readHeader(path, header);
        AudioImage::isValidImageFile(path, stream);
        {
            AudioImage image(stream, path, true);
            touchEntries(image);
        }
        path->releaseRef();
    }
    {
        FMemoryStream bytes;
        Fuzzing::fill(bytes, data, size);
        FNewArchive archive(&bytes, false);
        AudioImage image(stream, nullptr, false);
        image.readData(archive);
        touchEntries(image);
    }
    return 0;
}
