/*
 * Finds the object a track's instrument channel controller controls by going from the track to its
 * instrument track, channel, slot and plug-in.
 */
#include "midi/trackservices/pqebichannelcontroller.h"

#include "audio/channels/asynthslot.h"
#include "midi/instrument/minstrumenttrack.h"

CmObject* PQEBiChannelController::instrumentOfTrack(CmObject* track)
{
    MInstrumentTrack* instrument = nullptr;
    // isA() has to confirm the type before each static_cast; a null track passes both tests by.
    if (track && track->isA("MInstrumentTrackEvent"))
        instrument = static_cast<MInstrumentTrackEvent*>(track)->getInstrumentTrack();
    else if (track && track->isA("MInstrumentTrack"))
        instrument = static_cast<MInstrumentTrack*>(track);
    QebInstrumentChannel* channel = instrument ? instrument->getInstrumentChannel() : nullptr;
    if (!channel) return nullptr;
    AInstrumentSlot* slot = channel->getSynthSlot();
    if (PDevice* plugin = slot ? slot->getDevice() : nullptr) return plugin;
    return channel;
}
