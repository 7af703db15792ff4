// The MIDI channel's binary form (a track's "OutputChannelData" and the
// channel part of an instrument track): an object archive read as a channel;
// what was read is then rebuilt, stored as attributes and written again.
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "midi/channel/pmidichannel.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    PMidiChannel* channel = PMidiChannel::readOutputChannelData(data, static_cast<uint32>(size));
    if (!channel) return 0;
    channel->update();
    auto* stored = new FAttributes;
    channel->storeAttributes(*stored);
    stored->releaseRef();
    FMemoryStream out;
    FNewArchive writer(&out, true);
    writer.writeObject(channel);
    channel->releaseRef();
    return 0;
}
