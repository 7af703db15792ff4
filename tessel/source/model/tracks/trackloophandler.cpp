#include "model/tracks/trackloophandler.h"

#include "base/object/fseam.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

#include <atomic>
#include <cmath>

namespace
{

std::atomic<TrackLoopHandler::PlaybackNotice> gPlaybackNotice{nullptr};

// Start and end of -1 leave the loop's ends as they are.
constexpr double kUnchanged = -1.0;

// Moves the position by whole loop lengths until it lies in the loop: one above
// the end comes down into (start, end], one below the start up into
// [start, end). Whole lengths are taken at once, so that a position far away
// does not step through every iteration; the steps after that only correct
// rounding, and a position so far away that rounding swamps the length falls
// back to the remainder.
double foldIntoLoop(double position, double start, double end)
{
    const double length = end - start;
    if (position > end) position -= std::ceil((position - end) / length) * length;
    if (position < start) position += std::ceil((start - position) / length) * length;
    for (int32 step = 0; step < 4 && position > end; ++step)
        position -= length;
    for (int32 step = 0; step < 4 && position < start; ++step)
        position += length;
    if (position > end || position < start)
    {
        position = start + std::fmod(position - start, length);
        if (position < start) position += length;
    }
    return position;
}

} // namespace

QUIVRA_SEAM(trackLoopHandlerSetPlaybackNoticeSeam, "TrackLoopHandler::setPlaybackNotice", "tessel_audio");

TrackLoopHandler::PlaybackNotice TrackLoopHandler::setPlaybackNotice(PlaybackNotice notice)
{
    trackLoopHandlerSetPlaybackNoticeSeam.setInstalled(notice != nullptr);
    return gPlaybackNotice.exchange(notice);
}

TrackLoopHandler::TrackLoopHandler(MTrackEvent* owner) : owner(owner) {}

bool TrackLoopHandler::ownerBit(uint32 bit) const
{
    return owner && (owner->getTrackFlags() & bit) != 0;
}

void TrackLoopHandler::setOwnerBit(uint32 bit, bool state)
{
    if (owner) owner->setTrackFlags(bit, state);
}

void TrackLoopHandler::playbackChanged()
{
    MTrack* track = owner ? owner->getTrack() : nullptr;
    PlaybackNotice notice = gPlaybackNotice.load();
    if (track && notice) notice(track, 0.0, 0.0);
}

bool TrackLoopHandler::isActive()
{
    if (!ownerBit(MTrackEvent::kTrackLoopActive)) return false;
    TGTransport* transport = TGTransport::getGlobal();
    return transport == nullptr || !transport->isOffline();
}

double TrackLoopHandler::getLoopStart(TTime* out)
{
    if (out == nullptr) return loopStart.value;
    return out->setTime(loopStart);
}

double TrackLoopHandler::getLoopEnd(TTime* out)
{
    if (out == nullptr) return loopEnd.value;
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

void TrackLoopHandler::set(bool on, double start, double end)
{
    bool changed = isActive() != on;
    if (start != kUnchanged && start != loopStart.value)
    {
        setLoopStart(start);
        changed = true;
    }
    if (end != kUnchanged && end != loopEnd.value)
    {
        setLoopEnd(end);
        changed = true;
    }

    // The automation tracks of a track always loop with it.
    if (MAutomationNode* automation = owner ? owner->getAutomationNode() : nullptr)
    {
        if (MAccessor* accessor = automation->createAccessor(MAccessor::kUnlocked))
        {
            while (MEvent* event = accessor->next())
            {
                if (!event->isA("MAutomationTrackEvent")) continue;
                TrackLoopHandler* handler = static_cast<MTrackEvent*>(event)->getLoopHandler();
                if (handler && handler != this) handler->set(on, loopStart.value, loopEnd.value);
            }
            accessor->releaseRef();
        }
    }

    if (changed)
    {
        setOwnerBit(MTrackEvent::kTrackLoopActive, on);
        playbackChanged();
    }
}

void TrackLoopHandler::editorActivated()
{
    if (++editorCount != 1) return;
    if (ownerBit(MTrackEvent::kTrackLoopWasActive)) set(true, kUnchanged, kUnchanged);
    setOwnerBit(MTrackEvent::kTrackLoopWasActive, false);
}

void TrackLoopHandler::editorDeactivated()
{
    if (--editorCount >= 1) return;
    editorCount = 0;
    setOwnerBit(MTrackEvent::kTrackLoopWasActive, isActive());
    set(false, kUnchanged, kUnchanged);
}

double TrackLoopHandler::wrap(double position) const
{
    // The loop a track starts with is empty: fmod by 0 would give no number.
    const double length = loopLength();
    if (length == 0.0) return position;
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
    if (length == 0.0) return 0.0;
    return std::floor((position - anchor + phase) / length) * length + iterationBase;
}

double TrackLoopHandler::loopPosition(const TTime& time) const
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return time.value;
    const double start = transport->secondsToPpq(loopStart.value);
    const double end = transport->secondsToPpq(loopEnd.value);
    const double length = end - start;
    if (!(length > 0.0)) return time.value;

    double position = transport->secondsToPpq(time.seconds()) - transport->secondsToPpq(lastAnchor) +
                      transport->secondsToPpq(wrap(lastAnchor));
    position = foldIntoLoop(position, start, end);
    const double seconds = transport->ppqToSeconds(position);
    return TTimeDomain::convert(TTimeDomain::secondsDomain, time.domain, seconds);
}
