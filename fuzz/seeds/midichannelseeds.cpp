// Seeds of the MIDI channel harness: channels as the channel's own writer
// archives them (new, and with every switch and value changed).
#include "seeds/seeds.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"

namespace
{

Seeds::Bytes archived(PMidiChannel* channel)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        writer.writeObject(channel);
    }
    channel->releaseRef();
    return Seeds::contentOf(stream);
}

} // namespace

QUIVRA_SEEDS(midichannel)
{
    auto* changed = new PMidiChannel;
    for (auto [tag, value] : {std::pair{1025, 64},
                              {1026, -64},
                              {1027, 1},
                              {4001, 1},
                              {10030, 1},
                              {10033, 1},
                              {10053, 0},
                              {10070, 3},
                              {10075, 1},
                              {10076, 1}})
        changed->setParameterValue(tag, value);
    return {
        {"new", archived(new PMidiChannel)},
        {"changed", archived(changed)},
    };
}
