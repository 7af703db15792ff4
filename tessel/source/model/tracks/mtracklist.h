#pragma once
// MTrackList, the node of track events: the project's tracks under the root
// and every group, the tracks inside a folder, and (as the automation node)
// the automation tracks of one track.
//
// Unlike the other list nodes, whose events are kept sorted by position, a
// track list keeps its tracks in the order they were put there: that order is
// the arrangement's. Its accessor appends, and puts a track directly before or
// after another one; nothing ever sorts the list, and it keeps no position
// index (tracks are not found by time).

#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"

class MTrackList : public MListNode
{
    CM_DECLARE_CLASS(MTrackList, MListNode)

    explicit MTrackList(const char16* name = nullptr);
    // Clones of the other list's tracks, in its order, owned by the copy.
    MTrackList(const MTrackList& other);

    // The version word is read and not used.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // Nothing at all while a track preset is being stored.
    bool storeAttributes(FAttributes& list) override;
    // Appends the stored tracks in stored order; takes no lock (the document is
    // being built).
    bool restoreAttributes(FAttributes& list) override;
    MAccessor* createAccessor(int32 mode) override;
    // Activation: passed to every track, front to back.
    bool refreshContent() override;
    // Deactivation: forgets the collected contexts, then passes it to every
    // track back to front, so tracks go down in the reverse order of coming up.
    bool invalidateContexts() override;
    bool removeEvent(MEvent* event) override;
    // Appends.
    bool insertEvent(MEvent* event) override;
};

class MTrackListAccessor : public MListAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MTrackListAccessor, MListAccessor)

    MTrackListAccessor(MTrackList* list, int32 mode) : MListAccessor(list, mode) {}
    MTrackListAccessor(const MTrackListAccessor& other) = default;

    // Tracks are not found by time: the position stays.
    void seekTime(double /*time*/) override {}
    // Appends after the last track (the list accessor would sort).
    bool insertSorted(MEvent* event) override;
    // False, and nothing linked, for a null event, an event that is already in
    // a node, or a reference event that is not in this list.
    bool insertBefore(MEvent* reference, MEvent* event) override;
    bool insertAfter(MEvent* reference, MEvent* event) override;

private:
    bool canLink(MEvent* reference, MEvent* event) const;
};
