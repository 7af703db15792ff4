// Stored logical presets as ".lpr" files and preset list entries hold them:
// the preset's version word, texts, its two lists of lines with their
// parameter objects, function and domain. A preset that loads must write and
// read back to the same bytes; one that does not load must be left as it
// was.
#include "base/streams/fmemorystream.h"
#include "midi/logical/logicalpreset.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void logicalPresetsCheck(bool holds)
{
    if (!holds) std::abort();
}

std::vector<uint8> logicalPresetsBytes(logicalPreset& preset)
{
    FMemoryStream stream;
    logicalPresetsCheck(preset.savePreset(stream));
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 1 << 16) return 0;
    auto* preset = new logicalPreset;
    const std::vector<uint8> before = logicalPresetsBytes(*preset);
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    if (preset->loadPreset(stream))
    {
        const std::vector<uint8> written = logicalPresetsBytes(*preset);
        auto* back = new logicalPreset;
        FMemoryStream copy;
        copy.writeRaw(written.data(), static_cast<int64>(written.size()));
        logicalPresetsCheck(back->loadPreset(copy));
        logicalPresetsCheck(logicalPresetsBytes(*back) == written);
        back->releaseRef();
    }
    else
        logicalPresetsCheck(logicalPresetsBytes(*preset) == before);
    preset->releaseRef();
    return 0;
}
