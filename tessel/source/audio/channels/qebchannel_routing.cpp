// A channel's routing and the hand-over of its values to its processing
// unit. These are the holding forms the channel model starts with: the buses
// are held, nothing is connected and no gain reaches the unit yet.

#include "audio/buses/qebopbus.h"
#include "audio/channels/qebchannel.h"
#include "base/object/cmref.h"

void QEBChannel::setInputBus(QebOpBus* bus)
{
    cmHoldInstead(inputBus, bus);
}

void QEBChannel::setOutputBus(QebOpBus* bus)
{
    cmHoldInstead(outputBus, bus);
}

void QEBChannel::setListenBus(QebOpBus* /*bus*/) {}

void QEBChannel::setRecorderBus(QebOpBus* /*bus*/) {}

void QEBChannel::setSpeakerArrangement(const ASpeakerArrangement& /*arrangement*/) {}

void QEBChannel::processAutomation(double fromTime, double toTime)
{
    automation.process(fromTime, toTime);
}

bool QEBChannel::setMute(bool state)
{
    if ((mute.getValue() != 0) != state) mute.setValue(state ? 1 : 0);
    return state;
}

bool QEBChannel::setSolo(bool state)
{
    if (soloDefeat.getValue() != 0)
    {
        solo.setValue(0);
        return state;
    }
    if ((solo.getValue() != 0) != state) solo.setValue(state ? 1 : 0);
    return state;
}

void QEBChannel::constrainDelayCompensation(bool /*on*/, int32 /*limit*/) {}

void QEBChannel::releaseDirectMonitoring() {}

void QEBChannel::createDirectMonitoring() {}

void QEBChannel::collectDirectMonitoring(CmObject* /*root*/, CmContainer* /*list*/) {}

void QEBChannel::refreshDirectMonitoring() {}

bool QEBChannel::acceptsOutput(QebOperator* /*op*/)
{
    return true;
}

tresult QEBChannel::getBusInfo(Veltraxon::FUnknown* descriptor)
{
    return descriptor ? Veltraxon::kResultOk : Veltraxon::kInvalidArgument;
}

tresult QEBChannel::connect(Veltraxon::FUnknown* other)
{
    if (CmObject::castFromUnknown(other, "QEBChannel") == this) return Veltraxon::kInvalidArgument;
    return Veltraxon::kResultFalse;
}

bool QEBChannel::isConnected(Veltraxon::FUnknown* /*other*/)
{
    return false;
}

void QEBChannel::handValuesToUnit() {}
