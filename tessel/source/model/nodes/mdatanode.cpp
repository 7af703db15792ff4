/*
 * Base behaviour of nodes that hold events: change tracking, ownership, root propagation and
 * storage. Edits collect bits in pending and widen the dirty ranges of the tracks that show the
 * node; changed then queues the node with its root or delivers at once, and didChange notifies the
 * first owner's track and resets the state. Events are reached through createAccessor, so this
 * code does not depend on how a derived node stores them. Owners are listed but not held.
 */
#include "model/nodes/mdatanode.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/marchivemode.h"

#include <cstdint>
#include <cstdlib>

CM_IMPLEMENT_CLASS(MDataNode, CmObject, 1);

namespace
{

// The track that owns a node as its content, or null.
MTrackEvent* owningTrack(MEvent* owner)
{
    if (!owner || !owner->isTrack() || !owner->isA("MTrackEvent")) return nullptr;
    return static_cast<MTrackEvent*>(owner);
}

std::atomic<uint32> gDataNodeGlobalState{0};

} // namespace

uint32 MDataNode::getGlobalState()
{
    return gDataNodeGlobalState.load(std::memory_order_relaxed);
}

uint32 MDataNode::setGlobalState(uint32 bits, bool on)
{
    // Both branches return the whole word as it was before the change, which is the value
    // restoreGlobalState takes to undo it.
    return on ? gDataNodeGlobalState.fetch_or(bits, std::memory_order_relaxed)
              : gDataNodeGlobalState.fetch_and(~bits, std::memory_order_relaxed);
}

void MDataNode::restoreGlobalState(uint32 state)
{
    gDataNodeGlobalState.store(state, std::memory_order_relaxed);
}

MDataNode::MDataNode(const char16* name) : name(name ? name : u"")
{
    // The list must not own its entries: owners hold the node, and owning them back would form a
    // cycle.
    owners.ownership = 0;
}

MDataNode::MDataNode(const MDataNode& other)
    : CmObject(other), NamedList(), name(other.name), domain(other.domain),
      nodeFlags(other.getNodeFlags() & (kNodeUniqueStarts | kNodeAnnounce)), root(other.root)
{
    owners.ownership = 0;
    const CmOrderedArray* source = other.getArray();
    for (int32 i = 0; source && i < source->count(); ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(source->at(i));
        // Entries with this flag stay behind; the others are cloned, and a clone the list refuses
        // is released.
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        CmObject* copy = entry->clone();
        if (copy && !list().add(copy)) copy->releaseRef();
    }
}

// The owners are not released: they hold the node, not the other way round.
MDataNode::~MDataNode() = default;

// ---------------------------------------------------------------------------
// Change delivery

void MDataNode::changed(int32 code)
{
    deferChanged(code);
}

void MDataNode::deferChanged(int32 code)
{
    if (!root)
    {
        // Without a root there is no queue, so the general mechanism of CmObject takes the change.
        CmObject::deferChanged(code);
        return;
    }
    // A node that the root does not queue is delivered immediately.
    if (!root->queueNode(this)) didChange(code);
}

void MDataNode::didChange(int32 /*code*/)
{
    if (MTrackEvent* track = owningTrack(getFirstOwner()))
    {
        FMessage message(MTrackEvent::kUpdateDone);
        message.setObject("Node", this, 0);
        // The track is told before its dirty range is cleared, so its handler can still read the
        // range. Only the first owner is considered, and only if it is a track.
        track->notify(message);
        track->clearDirtyRange();
    }
    pending = 0;
    // The context list serves one round of changes; the next one collects it again.
    removeAttribute(kUpdateContextList);
}

void MDataNode::setName(const char16* text)
{
    const char16* wanted = text ? text : u"";
    // Setting the same name again causes no notification. Null counts as an empty name.
    if (name == wanted) return;
    name.assign(wanted);
    pending |= kChangeName | kChangeContent;
    changed(1);
}

void MDataNode::notifyEventChanged(MEvent* event, bool structural)
{
    pending |= kChangeContent;
    if (structural) pending |= kChangeStructure;
    MEvent* first = getFirstOwner();
    if (first && first->isTrack()) pending |= kChangeTrackOwned;

    // The pending bits above are recorded in any case; announcing and dirty ranges need the flag
    // and a root that has been activated.
    if (!(getNodeFlags() & kNodeAnnounce) || !root || !root->hasBeenActivated()) return;

    auto* contexts = static_cast<CmLinkedList*>(getObject(kUpdateContextList, "CmLinkedList"));
    if (contexts)
    {
        // A stored list means this round was already announced, so changed is not called again.
        // The reference balances the releaseRef at the end.
        contexts->retain();
    }
    else
    {
        contexts = new CmLinkedList;
        MContext::collectContexts(this, *contexts);
        contexts->retain();
        setObject(kUpdateContextList, contexts, 1, 3);
        // Announcing may drop the stored list at once; the reference taken
        // above keeps it for the walk below.
        changed(1);
    }
    for (int32 i = 0; event && i < contexts->count(); ++i)
    {
        auto* context = static_cast<MContext*>(contexts->at(i));
        MTrackEvent* track = owningTrack(context->getTrack());
        if (!track) continue;
        // Each context places the event at its own time, so one edit can mark different ranges in
        // several tracks. A point event gives an empty range with start equal to end.
        const double start = context->getEventStart(event);
        const double end = event->isPointEvent() ? start : context->getEventEnd(event);
        track->extendDirtyRange(start, end);
    }
    contexts->releaseRef();
}

bool MDataNode::invalidateContexts()
{
    // The next notifyEventChanged finds no list and collects the contexts anew.
    removeAttribute(kUpdateContextList);
    return true;
}

void MDataNode::setRoot(MRoot* newRoot)
{
    if (newRoot == root) return;
    // A node that loses its root must leave that root's queue first. Moving straight from one root
    // to another does not pass through here.
    if (!newRoot && root) root->dequeueNode(this);
    // Outstanding changes are delivered while root still has its old value.
    didChange(1);
    root = newRoot;
    // A musical domain refers to tempo and signature tracks, so it is pointed at those of the new
    // root. If either is missing, the domain stays as it is.
    if (root && domain.isMusical() && root->getTempoTrack() && root->getSignatureTrack())
        domain.setMusical(root->getTempoTrack(), root->getSignatureTrack());
    // The events follow their node to the new root, or to none when newRoot is null.
    if (MAccessor* accessor = createAccessor(MAccessor::kUnlocked))
    {
        while (MEvent* event = accessor->next())
            event->setRoot(root);
        accessor->release();
    }
}

void MDataNode::informOwnerTrack()
{
    if (MEvent* first = getFirstOwner(); first && first->isTrack()) first->update(this, 1);
}

// ---------------------------------------------------------------------------
// Owners and membership

void MDataNode::addOwner(MEvent* owner)
{
    if (owner) owners.add(owner);
}

void MDataNode::removeOwner(MEvent* owner)
{
    owners.unlink(owner);
}

bool MDataNode::hasOwner(const MEvent* owner) const
{
    return owners.containsIdentical(owner);
}

MEvent* MDataNode::getFirstOwner() const
{
    return static_cast<MEvent*>(owners.at(0));
}

uint32 MDataNode::instanceCount() const
{
    uint32 places = 0;
    for (int32 i = 0; i < owners.count(); ++i)
        places += static_cast<MEvent*>(owners.at(i))->instanceCount();
    return places;
}

void MDataNode::membershipChanged(MEvent* event)
{
    // An event being recorded does not count as a structural change, though content and members
    // are still marked.
    if (!event->isRecordingFlag()) pending |= kChangeStructure;
    pending |= kChangeContent | kChangeMembers;
    // Passes false because the structure bit has been decided above; true would set it for
    // recording events as well.
    notifyEventChanged(event, false);
}

void MDataNode::prepareRemove(MEvent* event)
{
    // The parent is cleared before the notification, so the event no longer points at this node
    // when listeners run.
    event->setParentNode(nullptr);
    membershipChanged(event);
}

void MDataNode::afterInsert(MEvent* event)
{
    event->setParentNode(this);
    if (root) event->setRoot(root);
    // The new event may have a higher priority than the cached one, so nextZOrder must scan again.
    clearNodeFlags(kNodeZCached);
    membershipChanged(event);
}

// Returns one more than the largest absolute priority, then counts on from the stored value while
// the cache flag is set. Priorities -5 and 3 give 6, and the next call gives 7 without a scan. An
// empty node gives 1.
int64 MDataNode::nextZOrder()
{
    int64 z = 0;
    bool cached = false;
    if (getNodeFlags() & kNodeZCached)
    {
        cached = getInt(kLastZ, z);
        if (!cached) clearNodeFlags(kNodeZCached);
    }
    if (!cached)
    {
        z = 0;
        if (MAccessor* accessor = createAccessor(MAccessor::kRead))
        {
            while (MEvent* event = accessor->next())
            {
                // Widened before taking the absolute value, as the most negative 32-bit number has
                // no positive counterpart in 32 bits.
                const int64 priority = std::llabs(static_cast<int64>(event->getPriority()));
                if (priority > z) z = priority;
            }
            accessor->release();
        }
    }
    setInt(kLastZ, z + 1, 3);
    setNodeFlags(kNodeZCached);
    return z + 1;
}

// ---------------------------------------------------------------------------
// Persistence

bool MDataNode::storeAttributes(FAttributes& list)
{
    if (!name.isEmpty()) list.setWideString("Name", name.text16());
    return domain.storeAttributes(list, "Domain");
}

bool MDataNode::restoreAttributes(FAttributes& list)
{
    // The restored events may carry other priorities, so the cached value no longer holds.
    clearNodeFlags(kNodeZCached);
    const char16* stored = list.getWideStringPtr("Name");
    // A missing name empties the current one, matching storeAttributes, which leaves empty names
    // out.
    name.assign(stored ? stored : u"");
    return domain.restoreAttributes(list, "Domain");
}

bool MDataNode::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(archive)) return false;
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        if (!domain.writeBinary(archive)) return false;
        return archive.getError() == 0;
    }
    // A duplicate made within the running program: the musical domain's
    // tracks travel as full-width addresses, valid only in this process.
    const int32 type = domain.getType();
    if (!stream->writeInt32(type)) return false;
    if (type != TTimeDomain::kMusical)
    {
        // The reciprocal of the period is stored, so a period of 0.5 is written as 2.0; readBinary
        // hands that value to setType as the rate.
        if (!stream->writeDouble(1.0 / domain.getPeriod())) return false;
    }
    else
    {
        const auto tempo = reinterpret_cast<std::uintptr_t>(domain.getTempoTrack());
        const auto signature = reinterpret_cast<std::uintptr_t>(domain.getSignatureTrack());
        if (!stream->writeInt64u(tempo) || !stream->writeInt64u(signature)) return false;
    }
    return archive.getError() == 0;
}

bool MDataNode::readBinary(FArchive& archive)
{
    clearNodeFlags(kNodeZCached);
    FStream* stream = archive.getStream();
    if (!stream || !name.readBinary(archive)) return false;
    // The mode must be the same as when the data was written, because the two domain layouts
    // differ and the stream does not say which one it holds.
    if (!(MArchiveMode.load() & kArchiveDuplicate))
    {
        if (!domain.readBinary(archive)) return false;
        return archive.getError() == 0;
    }
    int32 type = 0;
    if (!stream->readInt32(type)) return false;
    if (type != TTimeDomain::kMusical)
    {
        double rate = 0.0;
        if (!stream->readDouble(rate)) return false;
        domain.setType(type, rate);
    }
    else
    {
        uint64 tempo = 0, signature = 0;
        if (!stream->readInt64u(tempo) || !stream->readInt64u(signature)) return false;
        domain.setMusical(
            reinterpret_cast<Veltraxon::ITempoTrack*>(static_cast<std::uintptr_t>(tempo)),
            reinterpret_cast<Veltraxon::ISignatureTrack*>(static_cast<std::uintptr_t>(signature)));
    }
    return archive.getError() == 0;
}
