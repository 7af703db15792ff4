#include "midi/player/mmidicollector.h"

#include "base/utilities/fapprox.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/model/msmfevent.h"
#include "midi/pmidievent.h"
#include "midi/psmfevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/meventfilter.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"

namespace
{

// The track event the context lies in, when it is a MIDI or instrument track.
MMidiTrackEvent* collectorTrackEventOf(MContext& context)
{
    MEvent* track = context.getTrack();
    return track && track->isA("MMidiTrackEvent") ? static_cast<MMidiTrackEvent*>(track) : nullptr;
}

// The built-in parameter effect of the context's track; null passes events unchanged.
TrackParaEffect* collectorParaEffectOf(MContext& context)
{
    MMidiTrackEvent* track = collectorTrackEventOf(context);
    MMidiTrack* data = track ? track->getMidiTrack() : nullptr;
    PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
    IMidiSlotEffect* effect = channel ? channel->getTrackParaEffect() : nullptr;
    return effect ? dynamic_cast<TrackParaEffect*>(effect->getEffectDevice()) : nullptr;
}

// The parameter effect works on the time line in the transport's musical unit
// (its delay and random position are milliseconds there); collected events
// are in seconds, so the event goes over into that unit and back.
double collectorToMusical(double seconds)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 480.0 / 0.5;
}

double collectorToSeconds(double musical)
{
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->ppqToSeconds(musical);
    return musical * 0.5 / 480.0;
}

bool collectorTransform(TrackParaEffect& effect, PEvent& item)
{
    const double start = collectorToMusical(item.getTime());
    const double end = collectorToMusical(item.getEnd());
    item.setTime(start);
    item.setLength(end - start);
    const bool accepted = effect.transformEvent(&item);
    const double movedStart = item.getTime();
    const double movedEnd = movedStart + item.getLength();
    item.setTime(collectorToSeconds(movedStart));
    item.setLength(collectorToSeconds(movedEnd) - item.getTime());
    return accepted;
}

class CollectorPlayFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override
    {
        if (!event) return false;
        return event->isA("MSmfEvent") ? !static_cast<const MEvent*>(event)->isMuted() : event->isAudible();
    }
};

bool collectorNear(double a, double b)
{
    return isApproxEqual(a, b, MPlayer::kTimeTolerance);
}

} // namespace

MMidiCollector::~MMidiCollector()
{
    queue.removeAll();
}

MPlayRange MMidiCollector::collectionRange(double start, double length)
{
    MPlayRange range;
    range.start = start == 0.0 ? -kOneYear : start;
    range.end = length == 0.0 ? kOneYear : range.start + length;
    return range;
}

bool MMidiCollector::collect(MRoot* root, MEvent* event, double start, double length)
{
    if (!root || !event) return true;
    MPlayContext context(root);
    MPlayRange range = collectionRange(start, length);
    walk(event, context, range);
    return true;
}

bool MMidiCollector::playPart(MEvent* part, MPlayContext& parent, MPlayRange& range)
{
    const double partStart = parent.getEventStart(part);
    const double partEnd = parent.getEventEnd(part);
    // Every MIDI and instrument track keeps its events whole: none that begins
    // before the part is taken, and none is cut at the part's end.
    MEvent* owner = parent.getTrack();
    const bool keepWhole = owner && owner->isTrack() &&
                           (static_cast<MTrackEvent*>(owner)->getTrackFlags() & MTrackEvent::kTrackKeepEventsWhole);
    auto* context = new MPlayContext(parent, part);
    TrackParaEffect* effect = collectorParaEffectOf(*context);
    MAccessor* accessor = part->createChildAccessor(MAccessor::kRead);
    // Meta events are never audible; muted ones are left out like muted notes.
    CollectorPlayFilter audible;
    if (accessor)
    {
        accessor->setFilter(&audible);
        accessor->first();
        // The first event to take starts after the range start.
        while (!accessor->isDone())
        {
            MEvent* event = accessor->current();
            double begins = context->getEventStart(event);
            if (begins < partStart && !collectorNear(begins, partStart))
            {
                if (keepWhole)
                {
                    accessor->next();
                    continue;
                }
                begins = partStart;
            }
            if (begins > range.start) break;
            accessor->next();
        }
        while (!accessor->isDone())
        {
            MEvent* event = accessor->next();
            const double s = context->getEventStart(event);
            const double en = context->getEventEnd(event);
            if (s > range.end || s > partEnd) break;
            const bool taken = keepWhole ? (s >= partStart || collectorNear(s, partStart)) : en >= partStart;
            if (!taken) continue;
            PEvent* item = createItem(*context, event);
            if (!item) continue;
            if (!keepWhole)
            {
                if (item->getEnd() > partEnd) item->setEnd(partEnd);
                if (item->getTime() < partStart) item->trimStart(partStart - item->getTime());
            }
            bool accepted = true;
            if (effect && (item->getFlags() & PEvent::kMidiEvent)) accepted = collectorTransform(*effect, *item);
            if (accepted && item->getLength() >= 0.0)
            {
                item->setSource(part);
                item->userWord1 = static_cast<uint32>(range.mode);
                addItem(range, *context, item);
            }
            item->releaseRef();
        }
        accessor->releaseRef();
    }
    context->releaseRef();
    return true;
}

PEvent* MMidiCollector::createItem(MPlayContext& context, MEvent* event)
{
    if (!event) return nullptr;
    const bool noOffset = (getOptions() & kNoTimeOffsetClamp) != 0;
    // MIDI events as the player makes them.
    if (!event->isA("MSmfEvent")) return MMidiPlayer::createItem(context, event);
    auto* meta = static_cast<MSmfEvent*>(event);
    const int32 type = meta->getType();
    // The tempo and signature of a file live in the project's tracks.
    if (type == 0x51 || type == 0x58) return nullptr;
    PSmfEvent* made = nullptr;
    const bool textKind = (type >= 0x01 && type <= 0x07) || type == 0x54 || type == 0x59 || type == 0x7F;
    if (textKind)
        made = new PSmfEvent(type, meta->getData(), meta->getDataSize(), 0);
    else if ((type == 0x00 || type == 0x20) && meta->getDataSize() == 0)
        // Without stored bytes the number is the event's value.
        made = new PSmfEvent(type, nullptr, 0, meta->getValue());
    else
        // The sequence number and channel prefix keep their bytes too, so that
        // an exported file says what the imported one said.
        made = new PSmfEvent(type, meta->getData(), meta->getDataSize(), meta->getValue());
    // A meta event is no channel message.
    made->clearFlags(PEvent::kMidiEvent);
    made->setTime(context.getEventStart(event) + (noOffset ? 0.0 : context.getTimeOffset()));
    return made;
}

void MMidiCollector::addItem(MPlayRange& /*range*/, MPlayContext& context, PEvent* item)
{
    if (!item) return;
    queue.insertSorted(item);
    if (!(item->getFlags() & PEvent::kMidiEvent)) return;
    auto* event = static_cast<PMidiEvent*>(item);
    MMidiTrackEvent* track = collectorTrackEventOf(context);
    const int32 channel = track ? track->getMidiChannel() : -1;
    if (channel >= 0 && event->getStatusByte() < 0xF0) event->setChannel(channel);
    if (!event->isNoteOn()) return;
    auto* off = new PMidiEvent(*event);
    off->setTime(event->getEnd());
    off->setLength(0.0);
    off->setStatus(0x80);
    off->setData2(event->getReleaseVelocity());
    queue.insertSorted(off);
    off->releaseRef();
}

void MMidiCollector::takeEventsFrom(MMidiCollector& other)
{
    if (&other == this) return;
    while (CmIDLink* link = other.queue.removeFirst())
    {
        auto* event = static_cast<PEvent*>(link);
        queue.insertSorted(event);
        // The reference `other` handed over.
        event->releaseRef();
    }
}

void MMidiCollector::removeMidiEvents()
{
    CmIDLink* link = queue.first();
    while (link)
    {
        CmIDLink* next = link->getNext();
        if (static_cast<PEvent*>(link)->getFlags() & PEvent::kMidiEvent) queue.unlink(link);
        link = next;
    }
}

void MMidiCollector::clear()
{
    queue.removeAll();
}
