// Waveform image files and the image records of archives, read for one
// stream (stereo 16-bit, 20,000 frames), as opening an audio file does.
#include "audio/images/audioimage.h"
#include "audio/streams/audiomemorystream.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// Images are loaded only for a stream whose audio file is no newer than the
// image, so the stream names a file beside the input, made before it.
class SourcedStream : public AudioMemoryStream
{
public:
    FPath* getPath() override { return source; }
    FNPath* source = nullptr;
};

SourcedStream* imagedStream(const std::string& imageFile)
{
    static SourcedStream* stream = [&]
    {
        auto* made = new SourcedStream; // for the life of the process
        made->setChannels(2);
        made->setFrameCount(20000);
        const std::string folder = std::filesystem::path(imageFile).parent_path().string();
        const std::string source = folder + "/source.raw";
        std::ofstream(source, std::ios::binary) << "audio";
        std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) - std::chrono::hours(1));
        made->source = new FNPath(FNPath::fromNative(source, FPath::kFile));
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
    const std::string file = Fuzzing::asFile(data, size, "input.peak");
    if (file.empty()) return 0;
    SourcedStream* stream = imagedStream(file);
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
