// Seeds of the audio file harnesses, written by the audio file writers.
#include "seeds/seeds.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/aixmlhandler.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "support/fuzzing.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Seeds::Bytes;
using Seeds::Seed;

// A file that cannot be opened gives an empty result and no error, because the iterator then
// equals its end value at once.
Bytes readAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Shared by the whole-file seeds and by the bext and iXML seeds, so a text changed here changes
// all of them.
void fillInfo(WzMedia::IAttributes* info)
{
    MediaInfo::setNarrowText(info, "AudioBWFDescription", "seed take", 0);
    MediaInfo::setNarrowText(info, "AudioBWFOriginator", "Quivra", 0);
    MediaInfo::setNarrowText(info, "AudioScene", "12A", 0);
    MediaInfo::setNarrowText(info, "AudioTake", "3", 0);
}

// A short file of the format with the chunks its writer can add.
Bytes audioFile(const char* name, int32 channels, int32 sampleSize, bool chunks)
{
    // Created on the first call and kept until the process ends, so every call works in the same
    // folder.
    static Fuzzing::ScratchFolder folder;
    const std::string file = folder.path + "/" + name;
    // The overload with an error code does not throw. A missing file, as on the first use of a
    // name, is therefore no problem.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    // Only names ending in .wav get the broadcast type, and only when chunks are wanted. For .aif
    // and .w64 the path stays as it was built.
    if (chunks && std::string(name).ends_with(".wav")) path->setFileType(ABroadcastChunkHandler::getFileType());
    auto* audio = new AudioFile(path, true);
    audio->setChannels(channels);
    audio->setSampleSize(sampleSize);
    // A sample size of 32 means float here, while 16 and 24 are signed integers.
    audio->setSampleFormat(sampleSize == 32 ? AudioCoding::kFloat : AudioCoding::kSigned);
    audio->setSampleRate(48000.0f);
    if (chunks)
    {
        fillInfo(audio->getInfo());
        audio->setChunkEnabled("BWF", true);
        audio->setChunkEnabled("IXML", true);
        audio->setIntInfo("MusicalBeats", 4, 0);
        // The limit is set to 2 ahead of the two regions added next.
        audio->setRegionLimit(2);
        audio->addRegion(1, 5);
        audio->addRegion(6, 9);
    }
    // Without an access stream no samples are written, but the file is still released and read
    // back below.
    if (AudioAccessStream* access = audio->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite))
    {
        AudioAccessor accessor(access, 1, true);
        // These two calls describe the float buffer below, not the file, whose own size may be 16
        // or 24 bits.
        accessor.setSampleSize(32);
        accessor.setSampleFormat(AudioCoding::kFloat);
        std::vector<float> frames(static_cast<size_t>(channels) * 12);
        // Twelve frames need 12 values for mono and 24 for stereo. They repeat every seven values
        // and run from -0.4 up to 0.35, since 6 / 8 - 0.4 = 0.35, so they stay inside full scale.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<float>(i % 7) / 8.0f - 0.4f;
        accessor.writeFrames(12, frames.data(), true);
    }
    // This function's references are dropped before the file is read back, so whatever is written
    // on release is part of the seed.
    audio->releaseRef();
    path->releaseRef();
    return readAll(file);
}

// The three seeds use the same file name, for example seed.wav. Each call replaces the file of the
// one before, which works because audioFile returns the contents and not the path.
std::vector<Seed> audioSeeds(const char* extension)
{
    std::vector<Seed> seeds;
    const std::string stem = std::string("seed.") + extension;
    seeds.push_back({"mono16", audioFile(stem.c_str(), 1, 16, false)});
    seeds.push_back({"stereo24-chunks", audioFile(stem.c_str(), 2, 24, true)});
    seeds.push_back({"float", audioFile(stem.c_str(), 2, 32, true)});
    return seeds;
}

} // namespace

QUIVRA_SEEDS(wave)
{
    return audioSeeds("wav");
}

QUIVRA_SEEDS(aiff)
{
    return audioSeeds("aif");
}

QUIVRA_SEEDS(wave64)
{
    return audioSeeds("w64");
}

QUIVRA_SEEDS(bext)
{
    std::vector<Seed> seeds;
    // Each pass uses a new attribute set and a new stream, so the two seeds differ only in byte
    // order: 0 is named little and 1 big.
    for (int order : {0, 1})
    {
        WzMedia::IAttributes* info = MediaInfo::newAttributeSet();
        fillInfo(info);
        MediaInfo::setNarrowText(info, "AudioBWFCodingHistory", "A=PCM,F=48000,W=24,M=stereo\r\n", 0);
        FMemoryStream stream;
        stream.setByteOrder(order);
        // The handler is a temporary that ends with this statement, so the attribute set is
        // released only after it is gone.
        ABroadcastChunkHandler(info).write(&stream, -1);
        seeds.push_back({order ? "big" : "little", Seeds::contentOf(stream)});
        info->release();
    }
    return seeds;
}

QUIVRA_SEEDS(ixml)
{
    WzMedia::IAttributes* info = MediaInfo::newAttributeSet();
    fillInfo(info);
    std::vector<Seed> seeds;
    auto* handler = new AIXmlHandler(info);
    // When build returns null the seed is left out. Otherwise the stream it returns is released
    // here once its bytes are copied.
    if (FMemoryStream* built = handler->build(nullptr, 0))
    {
        seeds.push_back({"document", Seeds::contentOf(*built)});
        built->releaseRef();
    }
    handler->releaseRef();
    info->release();
    return seeds;
}
