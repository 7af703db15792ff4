/*
 * Walks a start-sorted list of segments made in advance: createForTrack has a flattener fill the
 * list, rewind puts the cursor on its first element, and next hands out an element's playback
 * interface while the cursor steps on. The cursor is a bare pointer into the list, so a change to
 * the list calls for a rewind.
 */
#include "audio/events/maudioplaybackiterator.h"

#include "audio/events/maudioplayer.h"
#include "model/devices/events/pevent.h"

constinit const Veltraxon::FUID Veltraxon::IPlaybackIterator::iid =
    Veltraxon::FUID::fromHex("9E4B27C1A6D84F0B8C53D1E07A2F96B4");

MAudioPlaybackIterator::MAudioPlaybackIterator() = default;

MAudioPlaybackIterator::~MAudioPlaybackIterator() = default;

tresult MAudioPlaybackIterator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPlaybackIterator::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IPlaybackIterator*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::IPlaybackObject* MAudioPlaybackIterator::next()
{
    if (!cursor) return nullptr;
    PEvent* current = cursor;
    cursor = static_cast<PEvent*>(cursor->getNext());
    return current->getPlaybackInterface();
}

bool MAudioPlaybackIterator::isDone()
{
    return cursor == nullptr;
}

void MAudioPlaybackIterator::rewind()
{
    cursor = segments.first();
}

Veltraxon::IPlaybackObject* MAudioPlaybackIterator::seek(double seconds)
{
    // An end equal to the time matches: with segments 0 to 2 and 2 to 4, seek(2.0) gives the
    // first.
    for (PEvent* event = segments.first(); event; event = static_cast<PEvent*>(event->getNext()))
        if (event->getEnd() >= seconds) return event->getPlaybackInterface();
    return nullptr;
}

MAudioPlaybackIterator* MAudioPlaybackIterator::createForTrack(MEvent* track)
{
    if (!track) return nullptr;
    auto* iterator = new MAudioPlaybackIterator;
    MAudioTrackFlattener flattener;
    flattener.setOptions(MAudioPlayer::kRememberOwner, true);
    if (!flattener.flattenTrack(track, iterator->segments))
    {
        iterator->releaseRef();
        return nullptr;
    }
    // The cursor is still null here; without this isDone would report the end at once.
    iterator->rewind();
    return iterator;
}
