/*
 * Gathers one edit context per event from chosen tracks and finds the one at a musical position. A
 * recursive walk hands tracks to a receiver, a role that both the collector and the track list
 * play. To collect again, the contexts already held decide which tracks pass the filter, and each
 * listed track is fed back to the collector, which adds the events it lacks. An empty collector
 * therefore gains nothing this way.
 */
#include "model/contexts/mcontextcollect.h"

#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

namespace
{

// The class check guards the cast, so a track of another class counts as an ordinary track.
bool isFolderTrack(MEvent* event)
{
    return event->isTrack() && event->isA("MTrackEvent") && static_cast<MTrackEvent*>(event)->isFolder();
}

} // namespace

void walkTracks(TrackIterator& receiver, MDataNode* node, TrackFilter* filter)
{
    if (!node) return;
    MAccessor* accessor = node->createAccessor(0);
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        if (!isFolderTrack(event))
        {
            if (!filter || filter->test(event)) receiver.add(event);
            continue;
        }
        // The node's lock is not held while the folder's tracks are walked;
        // the walk resumes behind the folder.
        accessor->releaseRef();
        walkTracks(receiver, event->getChildNode(), filter);
        accessor = node->createAccessor(0);
        if (!accessor) return;
        accessor->seek(event);
        // If the folder is no longer found in the node, the walk of this level ends here, and the
        // accessor is still released below.
        if (accessor->current() != event) break;
        accessor->next();
    }
    accessor->releaseRef();
}

void walkTracksOf(TrackIterator& receiver, MEvent* event, TrackFilter* filter)
{
    if (event) walkTracks(receiver, event->getChildNode(), filter);
}

// ---------------------------------------------------------------------------
// ContextCollect

ContextCollect::ContextCollect(MEvent* root) : root(root)
{
    contexts.ownership = 2;
}

MEditContext* ContextCollect::at(int32 index) const
{
    return static_cast<MEditContext*>(contexts.at(index));
}

void ContextCollect::add(MEvent* track)
{
    if (!track) return;
    MDataNode* node = track->getChildNode();
    MEditContext* trackContext = node ? MEditContext::findEditContext(node) : nullptr;
    if (!trackContext) return;
    MAccessor* accessor = node->createAccessor(0);
    if (!accessor) return;
    while (MEvent* event = accessor->next())
    {
        if (contains(event)) continue;
        auto* context = new MEditContext(*trackContext, event);
        contexts.add(context);
        // The array holds its own reference, so the one from construction is dropped.
        context->releaseRef();
    }
    accessor->releaseRef();
}

bool ContextCollect::addContext(MEditContext* context)
{
    return context && contexts.add(context);
}

bool ContextCollect::contains(MEvent* event) const
{
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
        if (at(i)->getOwner() == event) return true;
    return false;
}

// Expects contexts in ascending order of start. Ends are exclusive: with spans 0 to 100 and 200 to
// 300, position 50 gives the first by its end, 100 and 150 give the first because the second
// starts later, and 350 gives the last. A position before every span gives the first.
MEditContext* ContextCollect::contextAt(int32 position) const
{
    const int32 n = contexts.count();
    if (n == 0) return nullptr;
    for (int32 i = 0; i < n; ++i)
    {
        MEditContext* context = at(i);
        MEvent* owner = context->getOwner();
        const double offset = owner ? owner->getOffset() : 0.0;
        const double length = owner ? owner->getLength() : 0.0;
        const auto start = static_cast<int32>(context->localToMusical(offset));
        const auto end = static_cast<int32>(context->localToMusical(offset + length));
        if (start > position) return i > 0 ? at(i - 1) : context;
        if (end > position) return context;
    }
    return at(n - 1);
}

void ContextCollect::collectContextTracks()
{
    // The list is complete before the first add, so contexts added in the loop cannot change which
    // tracks pass.
    TrackArray tracks(*this);
    for (int32 i = 0, n = tracks.count(); i < n; ++i)
        add(tracks.at(i));
}

// ---------------------------------------------------------------------------
// TestTrackContain and TrackArray

bool TestTrackContain::test(MEvent* track)
{
    for (int32 i = 0, n = collector.count(); i < n; ++i)
        if (collector.at(i)->getTrack() == track) return true;
    return false;
}

TrackArray::TrackArray(ContextCollect& collector) : collector(collector)
{
    // The filter is needed only during the walk, so it can live on the stack.
    TestTrackContain filter(this->collector);
    walkTracksOf(*this, this->collector.getRoot(), &filter);
}

void TrackArray::add(MEvent* track)
{
    if (track) tracks.add(track);
}

MEvent* TrackArray::at(int32 index) const
{
    return static_cast<MEvent*>(tracks.at(index));
}
