// Document events of the track played outside playback: the engine event of
// an event (the player's too), auditioning, scrubbing, and the controller
// state the parts before a position leave.

#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmiditransposition.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <vector>

namespace
{
// The last auditioned note, one for all tracks: pitch and channel decide
// repeats.
struct MidiTrackAuditioned
{
    bool known = false;
    int32 pitch = 0;
    // The pitch and channel here come from the document event, before transposition or the track's
    // channel is applied, and mean something only while known is true.
    int32 channel = 0;
};

MidiTrackAuditioned& midiTrackLastAuditioned()
{
    static MidiTrackAuditioned last;
    return last;
}

// Without a transport the time is 0.0 and running is false. Otherwise the cursor time counts while
// running and the play position in any other phase.
double midiTrackAuditionNow(bool& running)
{
    TGTransport* transport = TGTransport::getGlobal();
    running = transport && transport->getRunPhase() == TGTransport::kRunning;
    if (!transport) return 0.0;
    return running ? transport->getCursorTime() : transport->getPlayPosition();
}
} // namespace

// Borrows a transposition context for this single event and gives it back before returning. The
// overload below takes the context and point array from its caller, so they can serve several
// events.
PMidiEvent* MMidiTrack::createPlayEvent(MContext& context, MEvent* event, bool noOffset)
{
    ITransposeContext* transpose = MMidiTransposition::acquireContext();
    CmTArray<TransposePoint> points(0, 4);
    PMidiEvent* made = createPlayEvent(context, event, noOffset, transpose, points);
    MMidiTransposition::releaseContext(transpose);
    return made;
}

// Returns nullptr for a null, inaudible or non-MIDI event. Otherwise the caller owns one reference
// to the result and must release it, as auditionEvent and scrubPart do after sending.
PMidiEvent* MMidiTrack::createPlayEvent(MContext& context, MEvent* event, bool noOffset,
                                        ITransposeContext* transpose, CmTArray<TransposePoint>& points)
{
    if (!event || !event->isAudible() || !event->isA("MMidiEvent")) return nullptr;
    auto* midiEvent = static_cast<MMidiEvent*>(event);
    PMidiEvent* engine = midiEvent->createEngineEvent();
    if (!engine) return nullptr;
    const double offset = noOffset ? 0.0 : context.getTimeOffset();
    const double start = context.getEventStart(event) + offset;
    engine->setTime(start);
    MEvent* part = context.getPart();
    // May stay null, in which case the transposition is still asked for a pitch but the velocity
    // is left as it is.
    auto* midiPart = part && part->isA("MMidiPartEvent") ? static_cast<MMidiPartEvent*>(part) : nullptr;
    if (engine->getStatus() == 0x90)
    {
        // The part's transposition, or the transpose track's unless the part
        // is locked against it.
        engine->setData1(MMidiTransposition::playedPitch(transpose, midiPart, engine->getData1(), start, points));
        int32 velocity = engine->getData2();
        // A zero velocity is kept, since a note-on with velocity 0 means note-off and a part
        // offset would make it sound. Other sums are limited: 120 with a part value of 20 gives
        // 127.
        if (velocity > 0 && midiPart)
            engine->setData2(std::clamp(velocity + midiPart->getVelocity(), 0, 127));
        engine->setReleaseVelocity(midiEvent->getData3());
        // The offset is contained in start too, so it cancels out and only moves the note. An end
        // before the start gives length 0.
        engine->setLength(std::max(0.0, context.getEventEnd(event) + offset - start));
    }
    // Length correction: the duration of |c| musical units at the start.
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 correction = setup ? setup->getLengthCorrection() : 0;
    if (correction != 0)
    {
        const double t = engine->getTime();
        // The sign is opposite to the correction. If one unit lasts 1 ms, a correction of -10
        // gives a shift of +10 ms and cuts a 100 ms note to 90 ms, while +10 lengthens it to 110
        // ms.
        const double shift = context.ppqToSeconds(context.secondsToPpq(t) - correction) - context.ppqToSeconds(context.secondsToPpq(t));
        // Shortening thus never takes half the length or more: with a 10 ms shift a 15 ms note
        // stays untouched.
        if (engine->getLength() > 2.0 * shift)
            engine->setLength(std::max(0.0, engine->getLength() - shift));
    }
    return engine;
}

void MMidiTrack::forgetLastAuditionedForTesting()
{
    midiTrackLastAuditioned() = MidiTrackAuditioned();
}

// False also covers a suppressed repeat. True means that an engine event was made, even if the
// channel refused it or there was no output port.
bool MMidiTrack::auditionEvent(MEvent* event, MContext* context, bool zeroLength)
{
    if (!event || !context || !event->isA("MMidiEvent")) return false;
    auto* midiEvent = static_cast<MMidiEvent*>(event);
    MidiTrackAuditioned& last = midiTrackLastAuditioned();
    bool running = false;
    const double now = midiTrackAuditionNow(running);
    const bool isNote = event->isA("MMidiNote");
    const bool noteOff = midiEvent->getStatus() == 0x80 || midiEvent->getData2() == 0;
    if (isNote && last.known && last.pitch == midiEvent->getData1() && last.channel == midiEvent->getChannel())
    {
        if (noteOff && previewOn) return false;
        // Inside the repeat window a second note-on is dropped. A note-off is not sent either, but
        // its pitch is noted in previewPitch and previewOn, so further note-offs return early
        // above.
        if (now - previewNoteTime < kAuditionRepeat)
        {
            if (!noteOff) return false;
            previewPitch = midiEvent->getData1();
            previewOn = true;
            return false;
        }
    }
    stopPreviewNote();
    PMidiEvent* engine = createPlayEvent(*context, event, false);
    if (!engine) return false;
    engine->setFlags(kPreview);
    if (zeroLength)
    {
        engine->setLength(0.0);
        engine->setFlags(kZeroLength);
    }
    // A negative track channel keeps the event's own. Status bytes from 0xF0 up are system
    // messages, which carry no channel.
    if (midiChannel.load() >= 0 && engine->getStatusByte() < 0xF0) engine->setChannel(midiChannel.load());
    if (running)
    {
        engine->setFlags(kSentByTrack);
        engine->setTime(now);
    }
    else
    {
        engine->setFlags(kSentNow);
        engine->clearFlags(kSentByTrack);
        const bool repeat = last.known && engine->getData1() == last.pitch;
        // With the transport stopped, a note at the remembered pitch is placed kAuditionDelay
        // later than now, other events exactly at now.
        engine->setTime(now + (repeat ? kAuditionDelay : 0.0));
    }
    engine->setSource(static_cast<MTrack*>(this));
    if (PMidiChannel::acceptsThru(channel, engine))
        if (PMidiOutput* out = getOutputPort()) out->sendEvent(engine);
    // Drops the reference from createPlayEvent, whether or not the event was sent.
    engine->releaseRef();
    // Only sounding notes are remembered. A note-off leaves the entry alone, so the next note is
    // still compared with the last one heard.
    if (isNote && midiEvent->getData2() > 0)
    {
        last.known = true;
        last.pitch = midiEvent->getData1();
        last.channel = midiEvent->getChannel();
        previewNoteTime = now;
    }
    return true;
}

// Going backward, from is the later position and to the earlier one. A speed of zero, below zero
// or NaN is refused because it divides times later. True does not mean that an event fell into the
// range.
bool MMidiTrack::scrubPart(MContext* context, MEvent* part, double from, double to, bool forward, double speed,
                           bool prepare)
{
    if (!context || !part || !part->getChildNode() || !(speed > 0.0)) return false;
    bool running = false;
    const double now = midiTrackAuditionNow(running);
    // A new drag: what the last one left sounding ends first.
    if (prepare) flushNow();
    const double partStart = context->getEventStart(part);
    const double partEnd = context->getEventEnd(part);
    if (forward ? from > partEnd : partStart > to) return false;
    MContext* inPart = MContext::createContext(part->getChildNode());
    if (!inPart) return false;
    // Collected first so that the backward pass can walk the events in reverse. Both loops stop at
    // the first event past the range, which relies on the accessor delivering them in start order.
    std::vector<MEvent*> events;
    if (MAccessor* accessor = part->getChildNode()->createAccessor(MAccessor::kRead))
    {
        accessor->first();
        while (MEvent* each = accessor->next())
            events.push_back(each);
        accessor->release();
    }
    auto play = [&](MEvent* each, double start)
    {
        PMidiEvent* engine = createPlayEvent(*inPart, each, false);
        if (!engine) return;
        if (midiChannel.load() >= 0 && engine->getStatusByte() < 0xF0) engine->setChannel(midiChannel.load());
        engine->setSource(static_cast<MTrack*>(this));
        // Distance from the drag's starting point, positive in both directions.
        const double offset = forward ? start - from : from - start;
        if (running)
            engine->setFlags(kSentByTrack);
        else
        {
            engine->setFlags(kSentNow);
            engine->clearFlags(kSentByTrack);
        }
        // Backward from 4.0 at speed 0.5, an event at 3.5 has offset 0.5 and sounds 1.0 after now,
        // plus kScrubLead. Lengths stretch by the same factor.
        engine->setTime(offset / speed + now + kScrubLead);
        if (engine->getLength() > 0.0) engine->setLength(engine->getLength() / speed);
        if (PMidiOutput* out = getOutputPort()) out->sendEvent(engine);
        engine->releaseRef();
    };
    if (forward)
    {
        for (MEvent* each : events)
        {
            const double start = inPart->getEventStart(each);
            // The range includes from and excludes to, so in consecutive calls 1 to 2 and 2 to 3
            // an event at 2 plays once, in the second.
            if (start < from) continue;
            if (start >= to) break;
            play(each, start);
        }
    }
    else
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
        {
            const double start = inPart->getEventStart(*it);
            // Mirrored limits: from is excluded and to included, so adjoining backward ranges do
            // not play a shared border twice.
            if (start >= from) continue;
            if (start < to) break;
            play(*it, start);
        }
    }
    inPart->releaseRef();
    return true;
}

void MMidiTrack::chaseControllers(double time, MContext* context)
{
    FGuard guard(getTrackLock());
    // Reset before the early returns, so a muted track or one without events ends up with cleared
    // states rather than those of an earlier position.
    channelStates.reset();
    MTrackEvent* owner = getTrackEvent();
    if (!owner || !owner->getChildNode() || isTrackMutedFlag()) return;
    MAccessor* accessor = owner->getChildNode()->createAccessor(MAccessor::kRead);
    if (!accessor) return;
    accessor->first();
    while (MEvent* each = accessor->next())
    {
        if (!each->isA("MMidiPartEvent") || !each->isAudible()) continue;
        // Without a context the part's own start and length are used, so time must then be in the
        // same unit as those.
        const double end = context ? context->getEventEnd(each) : each->getStart() + each->getLength();
        // Only parts that end strictly before the position count; one that ends at 8.0 is skipped
        // for time 8.0, as is one still running there.
        if (end >= time) continue;
        static_cast<MMidiPartEvent*>(each)->chaseControllers(channelStates);
    }
    accessor->release();
}
