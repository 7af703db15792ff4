/*
 * Answers for the track header's names, views and values, choosing between the instrument channel
 * and the MIDI channel of the track. The channel look-ups start from getEvent and are made anew at
 * every call, so a channel that appears later is picked up without a notice. Whatever is not
 * special to an instrument track goes on to PMidiTrackController.
 */
#include "editors/midi/pinstrumenttrackcontroller.h"

#include "audio/channels/qebinstrumentchannel.h"
#include "gui/description/fviewnode.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/trackservices/pqebichannelcontroller.h"

#include <cstring>

PInstrumentTrackController::PInstrumentTrackController(MInstrumentTrackEvent* event) : PMidiTrackController(event)
{
}

MInstrumentTrackEvent* PInstrumentTrackController::getEvent() const
{
    MTrackEvent* track = getTrack();
    // Null for a track of another class, so the cast is made on a matching object; callers must
    // expect null.
    return track && track->isA("MInstrumentTrackEvent") ? static_cast<MInstrumentTrackEvent*>(track) : nullptr;
}

bool PInstrumentTrackController::handlesName(const char8* name) const
{
    if (name && (std::strcmp(name, "freeze") == 0 || std::strcmp(name, "instrument") == 0)) return true;
    return PMidiTrackController::handlesName(name);
}

UView* PInstrumentTrackController::createSubObject(FViewNode* node)
{
    // Passes over the MIDI track controller's own version and goes straight to the general one.
    if (node && node->getName() == "meter") return PTrackController::createSubObject(node);
    return PMidiTrackController::createSubObject(node);
}

CmObject* PInstrumentTrackController::getInstrument() const
{
    return PQEBiChannelController::instrumentOfTrack(getEvent());
}

PMixerChannel* PInstrumentTrackController::getValueChannel() const
{
    MInstrumentTrackEvent* event = getEvent();
    MInstrumentTrack* track = event ? event->getInstrumentTrack() : nullptr;
    if (!track) return nullptr;
    if (QebInstrumentChannel* instrument = track->getInstrumentChannel()) return instrument;
    return track->getMidiChannelObject();
}

UValue* PInstrumentTrackController::getValue(const char8* name)
{
    if (name && std::strcmp(name, "meter") == 0)
    {
        MInstrumentTrackEvent* event = getEvent();
        MInstrumentTrack* track = event ? event->getInstrumentTrack() : nullptr;
        QebInstrumentChannel* channel = track ? track->getInstrumentChannel() : nullptr;
        return channel ? channel->findValueByPath(name) : nullptr;
    }
    return PMidiTrackController::getValue(name);
}
