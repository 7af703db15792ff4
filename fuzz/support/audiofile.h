#pragma once
// An audio file read as the program opens one: the input as a file with the
// format's extension, its header read into the file's attributes, some
// frames read, and the header finished again in place (the chunk table walks
// the chunks the file holds).

#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/streams/audiostream.h"
#include "base/files/fnpath.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <vector>

namespace Fuzzing {

inline void readAudioFile(const uint8_t* data, size_t size, const char* fileName)
{
    startUp();
    const std::string file = asFile(data, size, fileName);
    if (file.empty()) return;
    auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
    auto* audio = new AudioFile(path);
    audio->getStatus();
    audio->getInfo();
    if (audio->getStatus() == AudioFile::kStatusOk && audio->getFrameCount() < 100000)
    {
        if (AudioAccessStream* access = audio->openAccessStream(AudioCoding::kRead))
        {
            std::vector<uint8> buffer(static_cast<size_t>(std::max(audio->getFrameSize(), 1)) * 64);
            for (int32 i = 0; i < 16 && access->read(64, buffer.data()) > 0; ++i)
            {
            }
            access->close();
            access->destroy();
        }
        if (audio->getHandler()) audio->getHandler()->writeInfo();
    }
    audio->releaseRef();
    path->releaseRef();
}

} // namespace Fuzzing
