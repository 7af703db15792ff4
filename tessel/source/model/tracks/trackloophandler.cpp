#include "model/tracks/trackloophandler.h"

#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

#include <cmath>

TrackLoopHandler::TrackLoopHandler(MTrackEvent* owner) : owner(owner) {}

bool TrackLoopHandler::isActive()
{
    if ((ownerBits() & kLoopOn) == 0)
        return false;
    TGTransport* transport = TGTransport::getGlobal();
    return transport == nullptr || !transport->isOffline();
}

double TrackLoopHandler::getLoopStart(TTime* out)
{
    if (out == nullptr)
        return loopStart.value;
    return out->setTime(loopStart);
}

double TrackLoopHandler::getLoopEnd(TTime* out)
{
    if (out == nullptr)
        return loopEnd.value;
    return out->setTime(loopEnd);
}

void TrackLoopHandler::setLoopStart(double seconds)
{
    loopStart.value = seconds;
    playbackChanged();
}

void TrackLoopHandler::setLoopEnd(double seconds)
{
    loopEnd.value = seconds;
    playbackChanged();
}

void TrackLoopHandler::set(bool /*on*/, double /*start*/, double /*end*/) {}

void TrackLoopHandler::editorActivated() {}

void TrackLoopHandler::editorDeactivated() {}

double TrackLoopHandler::wrap(double position) const
{
    const double length = loopLength();
    if (length == 0.0)
        return position;
    return loopStart.value + std::fmod(position, length);
}

void TrackLoopHandler::setAnchor(double position)
{
    const double wrapped = wrap(position);
    iterationBase = position - wrapped;
    phase = wrapped - loopStart.value;
    anchor = position;
    lastAnchor = position;
}

double TrackLoopHandler::iterationOffset(double position) const
{
    const double length = loopLength();
    if (length == 0.0)
        return 0.0;
    return std::floor((position - anchor + phase) / length) * length + iterationBase;
}

double TrackLoopHandler::loopPosition(const TTime& time) const
{
    return time.value;
}

uint32 TrackLoopHandler::ownerBits() const
{
    return 0;
}

void TrackLoopHandler::setOwnerBit(uint32 /*bit*/, bool /*state*/) {}

void TrackLoopHandler::playbackChanged() {}
