// Seeds of the instrument track harness: instrument channels' node archives
// and instrument track events in the binary object archive.
#include "seeds.h"

#include "audio/channels/qebinstrumentchannel.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"

namespace
{

// Builds instrument channels and instrument track events and stores each in a binary archive after
// a byte that tells the form. Channels come with a first byte of 0 or 1 chosen by the caller, and
// events with a 2. Every object is made, written and released within one call, so the seeds share
// no state.
Seeds::Bytes instrumentChannelArchiveOf(bool monitored, uint8 first)
{
    auto* channel = new QebInstrumentChannel(u"", nullptr, nullptr);
    auto* allocation = new QebInstrumentChannelAllocData;
    // The allocation data is applied before the MIDI channel is asked for and before the archive
    // is written.
    channel->applyAllocData(allocation, false);
    allocation->releaseRef();
    // When the channel has no MIDI channel or no monitor parameter, the seed is still written,
    // just without monitoring.
    if (monitored)
        if (IInstrumentMidiChannel* midi = channel->getMidiChannel())
            if (UValue* monitor = midi->getMidiNode()->getParameterByTag(PMidiChannel::kMonitorTag))
                monitor->setValue(1);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        channel->writeNodeArchive(archive);
    }
    channel->releaseRef();
    Seeds::Bytes bytes{first};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

Seeds::Bytes instrumentTrackEventOf(int32 bank, int32 patch)
{
    auto* event = new MInstrumentTrackEvent(nullptr, MInstrumentTrack::makeConnection(), u"Instrument Track");
    // The patch is set on the event's own track before writing, so it is stored with the event.
    event->getInstrumentTrack()->setStoredPatch(bank, patch);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        archive.writeObject(event);
    }
    event->releaseRef();
    Seeds::Bytes bytes{2};
    const Seeds::Bytes content = Seeds::contentOf(stream);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(instrumenttrack)
{
    // The monitored and scratch-midi channels are built alike and differ in the first byte alone.
    // The new event is given -1 for both bank and patch.
    return {
        {"channel-new", instrumentChannelArchiveOf(false, 0)},
        {"channel-monitored", instrumentChannelArchiveOf(true, 0)},
        {"channel-scratch-midi", instrumentChannelArchiveOf(true, 1)},
        {"event-new", instrumentTrackEventOf(-1, -1)},
        {"event-patched", instrumentTrackEventOf(2, 40)},
    };
}
