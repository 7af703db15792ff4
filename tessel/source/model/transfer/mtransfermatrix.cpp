/*
 * Holds what was copied from a time range: a list of transfer tracks, possibly nested in folders,
 * virtual groups, single event records, and the range in both seconds and musical ticks. A matrix
 * is given its range and filled with tracks, then searched by class, flattened to its leaves, or
 * emptied into two matrices by time domain. The range methods derive one range from the other
 * through a context, so the two agree only when a context is passed. Tracks and groups belong to
 * their lists, while the records are plain objects the matrix deletes itself. The group map at the
 * end relates groups to their counterparts.
 */
#include "model/transfer/mtransfermatrix.h"

#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"

// ---------------------------------------------------------------------------
// MTransferEvent

void MTransferEvent::setObject(CmObject* value)
{
    if (value == object) return;
    // The new object is retained before the old one is released, since the old one may hold the
    // last other reference to it.
    if (value) value->retain();
    if (object) object->releaseRef();
    object = value;
}

// ---------------------------------------------------------------------------
// MTransferMatrix

MTransferMatrix::MTransferMatrix()
{
    // Both lists own their links: adding hands over a reference, and removing gives it back.
    tracks.ownership = 1;
    virtualGroups.ownership = 1;
}

// Copies the source event, flags, ranges and records. Tracks and virtual groups are not taken
// over; the copy starts without any.
MTransferMatrix::MTransferMatrix(const MTransferMatrix& other)
    : CmObject(), sourceEvent(other.sourceEvent), flags(other.flags), musicalRange(other.musicalRange),
      linearRange(other.linearRange)
{
    tracks.ownership = 1;
    virtualGroups.ownership = 1;
    for (int32 i = 0; i < other.transferEvents.count(); ++i)
    {
        // Each matrix deletes its own records, so the copy needs new ones; shared pointers would
        // be deleted twice.
        const MTransferEvent* record = *other.transferEvents.at(i);
        transferEvents.add(new MTransferEvent(record->getObject(), record->getTime()));
    }
}

MTransferMatrix::~MTransferMatrix()
{
    // The array holds bare pointers, so the records must be deleted before it is cleared. The two
    // lists release their links themselves.
    for (int32 i = 0; i < transferEvents.count(); ++i)
        delete *transferEvents.at(i);
    transferEvents.removeAll();
    virtualGroups.removeAll();
    tracks.removeAll();
}

void MTransferMatrix::setLinearRange(double start, double end, const MContext* context)
{
    // The ends are read back from the stored range, so the musical range follows whatever was
    // actually stored. Both ends are converted, not the length, because the tempo may change in
    // between. Without a context the musical range becomes 0 to 0 instead of keeping old values.
    linearRange.set(start, end);
    if (context)
        musicalRange.set(context->secondsToPpq(linearRange.getStart()),
                         context->secondsToPpq(linearRange.getEnd()));
    else
        musicalRange.set(0.0, 0.0);
}

void MTransferMatrix::setMusicalRange(double start, double end, const MContext* context)
{
    // The mirror of setLinearRange: here the musical range leads, and the linear one is derived or
    // cleared.
    musicalRange.set(start, end);
    if (context)
        linearRange.set(context->ppqToSeconds(musicalRange.getStart()),
                        context->ppqToSeconds(musicalRange.getEnd()));
    else
        linearRange.set(0.0, 0.0);
}

void MTransferMatrix::moveLinearTo(double start, const MContext* context)
{
    // Only the new start is converted; the end is not worked out again from the tempo there.
    // Without a context the musical range stays where it was, unlike in setLinearRange, which
    // clears it.
    linearRange.moveTo(start);
    if (context) musicalRange.moveTo(context->secondsToPpq(start));
}

void MTransferMatrix::moveMusicalTo(double start, const MContext* context)
{
    musicalRange.moveTo(start);
    if (context) linearRange.moveTo(context->ppqToSeconds(start));
}

// Takes over the caller's reference. Null is ignored, which lets splitByDomain pass on a folder
// part that was not made.
void MTransferMatrix::addTrack(MTransferTrack* track)
{
    if (track) tracks.append(track);
}

bool MTransferMatrix::moveTrackTo(MTransferTrack* track, MTransferMatrix& other)
{
    if (!track || &other == this) return false;
    bool found = false;
    // Only the outermost level is searched, so a track inside a transfer folder is not found and
    // stays where it is.
    for (auto* link = static_cast<CmILink*>(tracks.at(0)); link && !found; link = link->getNext())
        found = link == track;
    if (!found) return false;
    // The list gives its reference back on unlinking; the other matrix takes it.
    track->retain();
    tracks.unlink(track);
    other.addTrack(track);
    return true;
}

// Compares the exact class name, so a derived class does not match. A null name matches the first
// track; folders are not searched inside.
MTransferTrack* MTransferMatrix::findTrackByClass(const char* className) const
{
    for (auto* link = static_cast<CmILink*>(tracks.at(0)); link; link = link->getNext())
    {
        auto* track = static_cast<MTransferTrack*>(link);
        if (!className || std::strcmp(track->getTrackClass(), className) == 0) return track;
    }
    return nullptr;
}

int32 MTransferMatrix::getFirstTrackRow() const
{
    auto* first = static_cast<MTransferTrack*>(tracks.at(0));
    return first ? first->getRow() : -1;
}

namespace
{
// Walks depth first and leaves out the folders themselves: A, a folder with B and C, then D gives
// A, B, C, D.
void collectLeaves(const CmILinkedList& list, CmContainer& container)
{
    for (auto* link = static_cast<CmILink*>(list.at(0)); link; link = link->getNext())
    {
        auto* track = static_cast<MTransferTrack*>(link);
        if (track->isFolder())
            collectLeaves(static_cast<MTransferFolder*>(track)->getChildren(), container);
        else
            container.add(track);
    }
}
} // namespace

// The result looks at the whole container, so entries it already had count too.
bool MTransferMatrix::collectTracks(CmContainer& container) const
{
    collectLeaves(tracks, container);
    return container.count() > 0;
}

// The list owns the new group; the caller gets a pointer without a reference.
MVirtualGroupEvent* MTransferMatrix::addVirtualGroup(const char16* name)
{
    auto* group = new MVirtualGroupEvent(name);
    virtualGroups.append(group);
    return group;
}

MVirtualGroupEvent* MTransferMatrix::findVirtualGroupOf(MEvent* event) const
{
    if (!event) return nullptr;
    for (auto* link = static_cast<CmIDLink*>(virtualGroups.at(0)); link; link = link->getNext())
    {
        auto* group = static_cast<MVirtualGroupEvent*>(link);
        if (group->getGroup() && group->getGroup()->containsEvent(event)) return group;
    }
    return nullptr;
}

// The matrix takes ownership and deletes the record later, so it must not be added twice.
void MTransferMatrix::addTransferEvent(MTransferEvent* record)
{
    if (record) transferEvents.add(record);
}

void MTransferMatrix::insertTransferEventAfter(MTransferEvent* record, MTransferEvent* after)
{
    if (!record) return;
    // Stays -1 when `after` is not in the array; the record is then left at the end.
    int32 position = -1;
    for (int32 i = 0; i < transferEvents.count() && position < 0; ++i)
        if (*transferEvents.at(i) == after) position = i + 1;
    // Adding first makes room for the shift, which runs from the back so nothing is overwritten
    // too early. Inserting X after A in A, B, C gives A, B, C, X, then A, B, B, C, and finally A,
    // X, B, C.
    transferEvents.add(record);
    if (position < 0) return;
    // Shift the later records up by one and put the new one in the gap.
    for (int32 i = transferEvents.count() - 1; i > position; --i)
        *transferEvents.at(i) = *transferEvents.at(i - 1);
    *transferEvents.at(position) = record;
}

void MTransferMatrix::removeTransferEvent(MTransferEvent* record)
{
    // The record is deleted only if it is found here, and the caller's pointer is invalid
    // afterwards.
    for (int32 i = 0; i < transferEvents.count(); ++i)
        if (*transferEvents.at(i) == record)
        {
            transferEvents.removeAt(i);
            delete record;
            return;
        }
}

void MTransferMatrix::applySnapOffset(MRange& musical, MRange& linear, const MContext* context) const
{
    const MTransferTrack* chosen = nullptr;
    MEvent* event = nullptr;
    for (auto* link = static_cast<CmILink*>(tracks.at(0)); link && !chosen; link = link->getNext())
    {
        auto* track = static_cast<MTransferTrack*>(link);
        MEvent* first = track->getFirstEvent();
        // The first track whose first event has an inner position decides for the whole matrix;
        // without one, the ranges stay unchanged.
        if (first && first->getInnerPosition() != 0.0)
        {
            chosen = track;
            event = first;
        }
    }
    if (!chosen) return;
    const TTimeDomain& trackDomain = chosen->getDomain();
    const MDataNode* node = event->getChildNode();
    const TTimeDomain& nodeDomain = node ? node->getDomain() : trackDomain;
    const double p = trackDomain.isMusical()
                         ? musical.getStart()
                         : TTimeDomain::convert(TTimeDomain::secondsDomain, trackDomain, linear.getStart());
    // The inner position counts in the node's domain, so it is subtracted there and the result
    // converted back. With one domain throughout, start 100, event start 10 and inner position 4
    // give q = 110, r = 106 and d = 96: moved to 96, the range puts the event at 106 and its inner
    // position at 110.
    const double q = TTimeDomain::convert(trackDomain, nodeDomain, p + event->getStart());
    const double r = TTimeDomain::convert(nodeDomain, trackDomain, q - event->getInnerPosition());
    const double d = r - event->getStart();
    // The deciding track's domain sets the exact start; the other range follows only if there is a
    // context.
    if (trackDomain.isMusical())
    {
        musical.moveTo(d);
        if (context) linear.moveTo(context->ppqToSeconds(d));
    }
    else
    {
        const double seconds = TTimeDomain::convert(trackDomain, TTimeDomain::secondsDomain, d);
        linear.moveTo(seconds);
        if (context) musical.moveTo(context->secondsToPpq(seconds));
    }
}

bool MTransferMatrix::splitByDomain(MTransferMatrix& linearMatrix, MTransferMatrix& musicalMatrix)
{
    // Neither target may be this matrix: moveTrackTo would refuse the move, and the loop below
    // would never end.
    for (MTransferMatrix* target : {&linearMatrix, &musicalMatrix})
    {
        target->musicalRange = musicalRange;
        target->linearRange = linearRange;
        for (auto* link = static_cast<CmIDLink*>(virtualGroups.at(0)); link; link = link->getNext())
            if (MEvent* copy = static_cast<MEvent*>(link)->duplicate(2)) target->virtualGroups.append(copy);
    }
    // Takes the first track until none is left, so each pass must unlink it. The original order is
    // kept within each target.
    while (auto* track = static_cast<MTransferTrack*>(tracks.at(0)))
    {
        if (!track->isFolder())
        {
            moveTrackTo(track, track->getDomain().isMusical() ? musicalMatrix : linearMatrix);
            continue;
        }
        MTransferFolder* linearPart = nullptr;
        MTransferFolder* musicalPart = nullptr;
        static_cast<MTransferFolder*>(track)->split(linearPart, musicalPart);
        // Unlinked only after the split, because the list may hold the folder's last reference.
        tracks.unlink(track);
        linearMatrix.addTrack(linearPart);
        musicalMatrix.addTrack(musicalPart);
    }
    return true;
}

// ---------------------------------------------------------------------------
// MTransferGroupMap

MEvent* MTransferGroupMap::counterpartOf(MEvent* group) const
{
    // Groups are compared by address, not by name or content; null means the group has no
    // counterpart yet.
    for (int32 i = 0; i < groups.count(); ++i)
        if (groups.at(i)->key == group) return groups.at(i)->value;
    return nullptr;
}

void MTransferGroupMap::enter(MEvent* group, MEvent* counterpart)
{
    groups.add(group, counterpart);
}
