#pragma once
// PAudioSegmentPlaylist: a fixed list of segments handed to an audio channel
// as its playlist. It holds a reference to each segment, in the order given;
// the loader asks it for the segment to play next, stepping on from the one it
// asked about last. The tag is the creator's own word, kept with the list.

#include "audio/channels/iaudiochannel.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"

class CmContainer;
class PAudioSegment;

class PAudioSegmentPlaylist : public CmObject, public Veltraxon::IAudioPlaylist
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioSegmentPlaylist, CmObject)

    // Takes a reference to every segment of `segments` (other objects are
    // passed over), in its order.
    PAudioSegmentPlaylist(const CmContainer& segments, int32 tag);
    // Its own references to the same segments, and the tag.
    PAudioSegmentPlaylist(const PAudioSegmentPlaylist& other);
    PAudioSegmentPlaylist& operator=(const PAudioSegmentPlaylist&) = delete;
    ~PAudioSegmentPlaylist() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // With `previous`, the segment after it in the list (null after the last
    // or for one not in the list); without, the first whose end is at or
    // after `seconds`. One reference for the caller.
    PAudioSegment* getSegment(double seconds, PAudioSegment* previous);
    PAudioSegment* getEventAt(double seconds, PAudioSegment* previous) override
    {
        return getSegment(seconds, previous);
    }

    int32 getTag() const { return tag; }
    int32 countSegments() const { return segments.count(); }

private:
    CmLinkedList segments; // shared: one reference per segment
    int32 tag;
};
