#include "model/events/mgroupevent.h"

#include "base/archive/farchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fstream.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"
#include "model/contexts/mcontext.h"
#include "model/events/mvirtualgroup.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

// Made by class name (archives), a group comes with its track list.
FClass MGroupEvent::classRecord(
    "MGroupEvent", &MPartEvent::classRecord, []() -> CmObject* { return new MGroupEvent(u""); },
    sizeof(MGroupEvent), 0);

namespace
{

// Refreshes every live editing context that shows the event.
void refreshContextsOf(MEvent* event)
{
    CmLinkedList contexts;
    if (!MEditContext::findByOwner(event, contexts)) return;
    for (int32 i = 0; i < contexts.count(); ++i)
        static_cast<MEditContext*>(contexts.at(i))->refresh();
}

// Sets or clears the group mark on every member of the group.
void markMembers(MVirtualGroupEvent* group, bool state)
{
    MAccessor* accessor = group->createNodeAccessor();
    if (!accessor) return;
    while (MEvent* member = accessor->next())
        member->setInGroup(state);
    accessor->release();
}

} // namespace

MGroupEvent::MGroupEvent()
{
    virtualGroups.ownership = 1;
}

MGroupEvent::MGroupEvent(const char16* name)
{
    virtualGroups.ownership = 1;
    auto* tracks = new MTrackList(name);
    setChildNode(tracks);
    tracks->releaseRef();
}

MGroupEvent::MGroupEvent(const MGroupEvent& other) : MPartEvent(other), virtualGroups(other.virtualGroups) {}

MGroupEvent::~MGroupEvent()
{
    virtualGroups.ownership = 1;
    virtualGroups.removeAll();
}

// ---------------------------------------------------------------------------
// Persistence

bool MGroupEvent::writeBinary(FArchive& archive)
{
    return MPartEvent::writeBinary(archive) && virtualGroups.writeBinary(archive) && archive.getError() == 0;
}

void MGroupEvent::convertAutomationTracks(FArchive& archive)
{
    MDataNode* node = getChildNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kUnlocked) : nullptr;
    if (!accessor) return;
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        if (!event->isTrack() || !event->isA("MTrackEvent")) continue;
        auto* old = static_cast<MTrackEvent*>(event);
        if (!old->isAutomationTrack()) continue;
        // Older files kept a device's automation as a track of its own; it
        // becomes a device track whose automation node holds it.
        MTrack* oldTrack = old->getTrack();
        // An automation track of the oldest forms kept the entries of all its
        // parameters: it comes back as a node with one lane per entry, which
        // the device track takes, and the tagged points spread over them.
        MAutomationNode* converted = oldTrack && oldTrack->isA("MAutomationTrack")
                                         ? static_cast<MAutomationTrack*>(oldTrack)->takeConvertedNode()
                                         : nullptr;
        auto* made = new MDeviceTrackEvent(oldTrack);
        if (converted)
        {
            made->setAutomationNode(converted);
            if (old->isA("MAutomationTrackEvent"))
                converted->distributeTaggedPoints(static_cast<MAutomationTrackEvent*>(old));
            converted->releaseRef();
        }
        else if (MAutomationNode* automation = made->getAutomationNode())
            automation->adoptTrack(old);
        old->retain();
        if (!accessor->insertBefore(old, made))
        {
            made->releaseRef();
            old->releaseRef();
            continue;
        }
        accessor->remove(old);
        MTrack* oldData = old->getTrack();
        old->setTrack(nullptr);
        if (oldData) oldData->releaseRef();
        // Later records of the file may still name the old track.
        if (!archive.keepObject(old)) old->releaseRef();
    }
    accessor->releaseRef();
}

bool MGroupEvent::readBinary(FArchive& archive)
{
    if (!MPartEvent::readBinary(archive)) return false;
    convertAutomationTracks(archive);
    // Virtual groups are not restored from the binary form: the stored ones
    // are read past and dropped, and their members lose the mark again. They
    // are read one by one rather than into a list: a damaged record could
    // name an event that is linked into the track list already.
    FStream* stream = archive.getStream();
    uint16 ownership = 0;
    int32 stored = 0;
    if (!stream || !stream->readInt16u(ownership) || !stream->readInt32(stored) || stored < 0) return false;
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = archive.readObject("MVirtualGroupEvent", true);
        if (!object) return false;
        markMembers(static_cast<MVirtualGroupEvent*>(object), false);
        object->releaseRef();
    }
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Lengths and tracks

void MGroupEvent::setLength(double value)
{
    MPartEvent::setLength(value);
    refreshContextsOf(this);
    CmLinkedList tracks;
    collectTracks(tracks, true, true);
    for (int32 i = 0; i < tracks.count(); ++i)
    {
        auto* track = static_cast<MEvent*>(tracks.at(i));
        track->setLength(value);
        refreshContextsOf(track);
    }
}

void MGroupEvent::collectTracks(CmContainer& list, bool descend, bool automation)
{
    collectFrom(getChildNode(), list, descend, automation);
}

void MGroupEvent::collectFrom(MDataNode* node, CmContainer& list, bool descend, bool automation)
{
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* track = accessor->next())
    {
        if (!track->isTrack()) break;
        list.add(track);
        if (automation && track->isA("MTrackEvent"))
            collectFrom(static_cast<MTrackEvent*>(track)->getAutomationNode(), list, false, false);
        if (descend) collectFrom(track->getChildNode(), list, descend, automation);
    }
    accessor->release();
}

// ---------------------------------------------------------------------------
// Virtual groups

void MGroupEvent::adoptGroup(MVirtualGroupEvent* group)
{
    if (isA("MRoot")) group->setRoot(static_cast<MRoot*>(static_cast<MEvent*>(this)));
}

MVirtualGroupEvent* MGroupEvent::createVirtualGroup(const char16* name)
{
    auto* group = new MVirtualGroupEvent(name);
    adoptGroup(group);
    virtualGroups.append(group);
    return group;
}

bool MGroupEvent::hasVirtualGroup(const MVirtualGroupEvent* group) const
{
    for (CmIDLink* link = static_cast<CmIDLink*>(virtualGroups.at(0)); link; link = link->getNext())
        if (link == group) return true;
    return false;
}

bool MGroupEvent::addVirtualGroup(MVirtualGroupEvent* group)
{
    if (!group || hasVirtualGroup(group) || group->getNext() || group->getPrevious()) return false;
    markMembers(group, true);
    adoptGroup(group);
    return virtualGroups.append(group);
}

bool MGroupEvent::removeVirtualGroup(MVirtualGroupEvent* group)
{
    if (!group || !hasVirtualGroup(group)) return false;
    // The list would release the group; the caller gets that reference.
    group->retain();
    virtualGroups.unlink(group);
    markMembers(group, false);
    return true;
}

MVirtualGroupEvent* MGroupEvent::findVirtualGroupOf(MEvent* event) const
{
    if (!event) return nullptr;
    for (CmIDLink* link = static_cast<CmIDLink*>(virtualGroups.at(0)); link; link = link->getNext())
    {
        auto* group = static_cast<MVirtualGroupEvent*>(link);
        if (group->getGroup() && group->getGroup()->containsEvent(event)) return group;
    }
    return nullptr;
}
