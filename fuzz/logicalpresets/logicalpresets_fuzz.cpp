// Stored logical presets as ".lpr" files and preset list entries hold them:
// the preset's version word, texts, its two lists of lines with their
// parameter objects, function and domain. A preset that loads must write and
// read back to the same bytes, come back the same from the "LogPreset"
// attribute, and run over a live message and an event of a part without
// harm, however its brackets nest; one that does not load must be left as it
// was.
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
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

        FAttributes attributes;
        logicalPresetsCheck(preset->storeAttributes(attributes));
        auto* restored = new logicalPreset;
        logicalPresetsCheck(restored->restoreAttributes(attributes));
        logicalPresetsCheck(logicalPresetsBytes(*restored) == written);
        restored->releaseRef();

        preset->prepare(nullptr, nullptr, nullptr, nullptr);
        PMidiEvent message(0x90, 60, 100);
        preset->setRealTime(true);
        preset->process(leEventRef::ofMessage(&message));
        preset->setRealTime(false);
        auto* note = new MMidiNote(64, 90);
        auto* working = static_cast<MMidiEvent*>(note->clone());
        leEventRef item;
        item.midiEventTest = note;
        item.midiEvent = working;
        preset->process(item);
        working->releaseRef();
        note->releaseRef();
    }
    else
        logicalPresetsCheck(logicalPresetsBytes(*preset) == before);
    preset->releaseRef();
    return 0;
}
