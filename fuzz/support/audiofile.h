#pragma once
// An audio file read as the program opens one: the input as a read-only file
// with the format's extension, its header read into the file's attributes,
// and every frame of a file reported usable read, plainly, through the block
// cache and converted to floats. Reading must never change the file, and a
// usable file must deliver every frame it claims; either fault aborts. Then
// the file is made writable and its header finished again in place (the
// chunk table walks the chunks the file holds).

#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiostream.h"
#include "base/files/fnpath.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace Fuzzing {

inline std::string fileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

[[noreturn]] inline void fault(const char* what)
{
    std::fprintf(stderr, "audio file fault: %s\n", what);
    std::abort();
}

// Reads every frame through `access` in blocks; false when fewer come.
inline bool readsEveryFrame(AudioAccessStream* access, int64 frames, int32 frameSize)
{
    std::vector<uint8> buffer(static_cast<size_t>(std::max(frameSize, 1)) * 256);
    if (access->setPosition(0) != 0) return false;
    int64 done = 0;
    while (done < frames)
    {
        const auto wanted = static_cast<int32>(std::min<int64>(frames - done, 256));
        const int32 got = access->read(wanted, buffer.data());
        if (got <= 0) return false;
        done += got;
    }
    return done == frames;
}

inline void readAudioFile(const uint8_t* data, size_t size, const char* fileName)
{
    startUp();
    const std::string file = asFile(data, size, fileName);
    if (file.empty()) return;
    const std::string input(reinterpret_cast<const char*>(data), size);
    ::chmod(file.c_str(), 0444);
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    auto* audio = new AudioFile(path);
    audio->getStatus();
    audio->getInfo();
    const int64 frames = audio->getFrameCount();
    const int32 frameSize = audio->getFrameSize();
    // The file's bytes bound the frames a usable file can claim.
    if (audio->getStatus() == AudioFile::kStatusOk && frames > 0)
    {
        if (frameSize <= 0 || frames > static_cast<int64>(size) / frameSize) fault("more frames than bytes");
        if (AudioAccessStream* access = audio->openAccessStream(AudioCoding::kRead))
        {
            if (!readsEveryFrame(access, frames, frameSize))
                fault("a usable file does not read all its frames");
            access->close();
            access->destroy();
        }
        else
            fault("a usable file does not open");
        if (AudioAccessStream* access = audio->openAccessStream(AudioCoding::kRead | AudioCoding::kDirect))
        {
            if (!readsEveryFrame(access, frames, frameSize))
                fault("the block cache does not read all frames");
            access->close();
            access->destroy();
        }
        if (AudioAccessStream* access = audio->openAccessStream(AudioCoding::kRead))
        {
            AudioAccessor accessor(access, 1, true);
            accessor.setSampleSize(32);
            accessor.setSampleFormat(AudioCoding::kFloat);
            std::vector<float> floats(static_cast<size_t>(std::max(audio->getChannels(), 1)) * 256);
            int64 done = 0;
            while (done < frames)
            {
                const auto wanted = static_cast<int32>(std::min<int64>(frames - done, 256));
                if (accessor.readFrames(wanted, floats.data()) != wanted) fault("frames do not convert");
                done += wanted;
            }
        }
    }
    if (fileBytes(file) != input) fault("reading changed the file");
    ::chmod(file.c_str(), 0644);
    if (audio->getStatus() == AudioFile::kStatusOk && frames < 100000 && audio->getHandler())
        audio->getHandler()->writeInfo();
    audio->releaseRef();
    path->releaseRef();
}

} // namespace Fuzzing
