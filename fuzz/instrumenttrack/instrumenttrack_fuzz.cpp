// The instrument track's stored forms. The first byte chooses: bit 1 set, a
// binary object archive read as a track event, of which an instrument track
// event is activated, stored again and let go; clear, the instrument channel's
// node archive (a word, then a sized block of the channel's part and its MIDI
// channel's form) read into a channel that has its MIDI channel, with bit 0
// reading the MIDI form into a scratch channel as a load filter asks. What was
// read is stored again.
#include "audio/channels/qebinstrumentchannel.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "midi/instrument/minstrumenttrack.h"
#include "support/fuzzing.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size == 0) return 0;
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 1, size - 1);
    if (data[0] & 2)
    {
        FNewArchive archive(&stream, false);
        CmObject* object = archive.readObject("MTrackEvent", true);
        if (object && object->isA("MInstrumentTrackEvent"))
            if (MInstrumentTrack* track = static_cast<MInstrumentTrackEvent*>(object)->getInstrumentTrack())
            {
                FAttributes stored;
                track->storeAttributes(stored);
                track->activate();
                track->sendPatch();
                track->deactivate();
            }
        if (object) object->releaseRef();
        return 0;
    }
    auto* channel = new QebInstrumentChannel(u"", nullptr, nullptr);
    auto* allocation = new QebInstrumentChannelAllocData;
    channel->applyAllocData(allocation, false);
    allocation->releaseRef();
    const bool scratch = (data[0] & 1) != 0;
    QebInstrumentChannel::setSkipMidiChannelOnLoad(scratch);
    {
        FNewArchive archive(&stream, false);
        channel->readNodeArchive(archive, 0);
    }
    QebInstrumentChannel::setSkipMidiChannelOnLoad(false);
    FAttributes stored;
    channel->storeAttributes(stored);
    {
        FMemoryStream out;
        FNewArchive writer(&out, true);
        channel->writeNodeArchive(writer);
    }
    channel->releaseRef();
    return 0;
}
