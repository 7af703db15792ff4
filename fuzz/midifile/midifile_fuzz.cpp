// Standard MIDI files as the previews read them: the bytes parsed as a file,
// then every event's time taken from the tempo map.
#include "midi/preview/pmidifile.h"
#include "support/startup.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    PMidiFile file;
    if (!file.parse(data, static_cast<int64>(size))) return 0;
    double total = 0.0;
    for (const PMidiFile::Event& event : file.getEvents())
        if (!event.bytes.empty()) total += file.secondsAt(event.tick) + event.bytes[0];
    if (std::isnan(total)) __builtin_trap();
    return 0;
}
