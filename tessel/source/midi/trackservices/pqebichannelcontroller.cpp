#include "midi/trackservices/pmiditrackcontroller.h"

#include "audio/channels/asynthslot.h"
#include "midi/instrument/minstrumenttrack.h"

CmObject* PQEBiChannelController::instrumentOfTrack(CmObject* track)
{
    MInstrumentTrack* instrument = nullptr;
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

PMidiTrackController::~PMidiTrackController()
{
    setObservedObject(nullptr);
    setInstrumentController(nullptr);
}

void PMidiTrackController::setObservedObject(CmObject* object)
{
    if (object == observed)
    {
        // The caller's reference is ours already.
        if (object) object->releaseRef();
        return;
    }
    if (CmObject* old = observed)
    {
        observed = nullptr;
        old->removeDependent(this);
        old->releaseRef();
    }
    observed = object;
    if (observed) observed->addDependent(this);
}

void PMidiTrackController::setInstrumentController(PQEBiChannelController* controller)
{
    if (instrumentController) instrumentController->releaseRef();
    instrumentController = controller;
}

void PMidiTrackController::updateInstrumentController()
{
    CmObject* instrument = PQEBiChannelController::instrumentOfTrack(observed);
    if (PQEBiChannelController::trackHasInstrument(observed))
    {
        if (instrumentController && instrumentController->getControlled() == instrument) return;
        setInstrumentController(new PQEBiChannelController(instrument));
        return;
    }
    setInstrumentController(nullptr);
}
