/*
 * Builds a list of shared segments once, in the constructors, and afterwards only walks it. The
 * loader gets its next segment through getSegment, either by time or by stepping on from the
 * previous one, and each call uses its own iterator, so the list keeps no position between calls.
 */
#include "audio/events/paudiosegmentplaylist.h"

#include "audio/events/paudiosegment.h"
#include "base/containers/cmcontainer.h"

PAudioSegmentPlaylist::PAudioSegmentPlaylist(const CmContainer& given, int32 tag) : tag(tag)
{
    // Set before the first append, so that every entry goes in under the shared mode.
    segments.ownership = 2;
    for (int32 i = 0; i < given.count(); ++i)
        if (CmObject* element = given.at(i); element && element->isA("PAudioSegment")) segments.append(element);
}

PAudioSegmentPlaylist::PAudioSegmentPlaylist(const PAudioSegmentPlaylist& other)
    : CmObject(other), Veltraxon::IAudioPlaylist(), tag(other.tag)
{
    segments.ownership = 2;
    CmLinkedListIterator walk(&other.segments);
    while (!walk.done())
        segments.append(walk.next());
}

PAudioSegmentPlaylist::~PAudioSegmentPlaylist() = default;

tresult PAudioSegmentPlaylist::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPlaylist::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioPlaylist*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

PAudioSegment* PAudioSegmentPlaylist::getSegment(double seconds, PAudioSegment* previous)
{
    // A walk on the stack: the loader asks from its own thread, and allocates nothing here.
    CmLinkedListIterator walk(&segments);
    PAudioSegment* found = nullptr;
    if (previous)
    {
        while (!walk.done())
            if (walk.next() == previous)
            {
                // The walk already stands behind the match, so one more step gives the successor.
                found = static_cast<PAudioSegment*>(walk.next());
                break;
            }
    }
    else
    {
        while (!walk.done() && !found)
        {
            auto* segment = static_cast<PAudioSegment*>(walk.next());
            if (segment->getEnd() >= seconds) found = segment;
        }
    }
    // The reference is the caller's to release.
    if (found) found->retain();
    return found;
}
