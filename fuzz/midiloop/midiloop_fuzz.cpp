// Any bytes as a MIDI loop file: recognised or not, its metadata loaded once,
// its part, the previews' MIDI file of it and its track made from the
// template, and let go. A loop that loads keeps its media type write
// protected, and a second load is refused.
#include "audio/media/pattributes.h"
#include "base/files/fnpath.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/loops/pmidiloopfile.h"
#include "midi/model/mmidipartevent.h"
#include "midi/preview/pmidifile.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
void midiLoopCheck(bool holds)
{
    if (!holds) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    MInstrumentTrack::startUp();
    const std::string native = Fuzzing::asFile(data, size, "fuzz.midiloop");
    if (native.empty()) return 0;
    auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
    PMidiLoopFile::isMidiLoopFile(path);

    auto* loop = new PMidiLoopFile(PMidiLoopFile::kExisting, path);
    const bool loaded = loop->loadMetadata();
    midiLoopCheck(!loop->loadMetadata());
    WzMedia::PAttributes* attributes = loop->getAttributes();
    midiLoopCheck(attributes != nullptr);
    uint32 flags = 0;
    if (loaded && attributes->getAttributeFlags("MediaType", flags) == 0)
        midiLoopCheck((flags & WzMedia::kWriteProtected) != 0);
    if (MMidiPartEvent* part = loop->readPart()) part->releaseRef();
    // The previews' MIDI file: in tick order, every event inside the part.
    int64 length = -1;
    if (PMidiFile* midi = loop->readMidiFile(length))
    {
        int64 last = 0;
        for (const PMidiFile::Event& event : midi->getEvents())
        {
            midiLoopCheck(event.tick >= last && event.tick <= length);
            last = event.tick;
        }
        midi->releaseRef();
    }
    else
        midiLoopCheck(length == 0);
    if (CmObject* track = loop->readTrackTemplate())
    {
        midiLoopCheck(track->isA("MInstrumentTrackEvent"));
        track->releaseRef();
    }
    loop->releaseRef();
    return 0;
}
