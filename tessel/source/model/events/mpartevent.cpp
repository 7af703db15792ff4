/*
 * Implements events that hold other events through a shared, reference-counted child node:
 * copying, storing, splitting and gluing them. A cloned part refers to the same node as its
 * source, so splitting and gluing first give each clone an empty node of its own and then fill it
 * with duplicates. Times are read through a context on the source part and applied through a
 * context on the new one, which leaves the source parts and their events unchanged. When a
 * duplicate cannot be made, the unfinished results are released and the operation fails as a
 * whole. The node's accessor also tells a track when a part being recorded is opened for writing.
 */
#include "model/events/mpartevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/meventfilter.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(MPartEvent, MEvent, 1);

namespace
{

// State of one particular event rather than of its content; assign() leaves these bits cleared in
// the target, whatever either part had before.
constexpr uint32 kNotCopiedFlags = MEvent::kSelected | MEvent::kRecording | MEvent::kInGroup;

// Puts a new event into a node that is not in the tree yet; the node takes
// the caller's reference, and a refused event is released.
void insertInto(MDataNode* node, MEvent* event)
{
    if (!node->insertEvent(event)) event->releaseRef();
}

} // namespace

MPartEvent::MPartEvent(const MPartEvent& other)
    : MEvent(other), start(other.start), length(other.length), vertical(other.vertical)
{
    // The copy becomes a further owner of the same node, so a change to the content shows in both
    // parts until one of them gets another node.
    setChildNode(other.childNode);
}

MPartEvent::~MPartEvent()
{
    setChildNode(nullptr);
}

void MPartEvent::assign(const MPartEvent& part)
{
    // Without this check, assigning a part to itself would empty its attribute list before it is
    // read.
    if (&part == this) return;
    start = part.start;
    length = part.length;
    vertical = part.vertical;
    flags = part.flags & ~kNotCopiedFlags;
    if (CmOrderedArray* mine = getArray()) mine->removeAll();
    const CmOrderedArray* source = part.getArray();
    for (int32 i = 0; source && i < source->count(); ++i)
    {
        auto* entry = static_cast<FIntIDAttribute*>(source->at(i));
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        // Entries are cloned so that the two parts do not share them; a copy the list refuses
        // still belongs to this code and is released.
        CmObject* copy = entry->clone();
        if (copy && !list().add(copy)) copy->releaseRef();
    }
}

MEvent* MPartEvent::duplicate(int32 level)
{
    // Level 1 gives a part without content: the clone drops the shared node again, which stays
    // with this part.
    if (level != 1) return MEvent::duplicate(level);
    auto* copy = static_cast<MPartEvent*>(clone());
    copy->setChildNode(nullptr);
    return copy;
}

bool MPartEvent::setChildNode(MDataNode* node)
{
    // Going on with the same node would add this part as owner and then remove it again below.
    if (node == childNode) return true;
    if (node)
    {
        // The new node is retained before the old one is let go, in case only the old one keeps it
        // alive. The part takes a reference of its own, so a caller that created the node still
        // has to release it.
        node->retain();
        node->addOwner(this);
    }
    if (MDataNode* old = childNode)
    {
        childNode = nullptr;
        old->removeOwner(this);
        old->releaseRef();
    }
    childNode = node;
    return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool MPartEvent::storeAttributes(FAttributes& list)
{
    MEvent::storeAttributes(list);
    if (vertical != 0) list.setInt("Vertical", vertical);
    return true;
}

bool MPartEvent::restoreAttributes(FAttributes& list)
{
    MEvent::restoreAttributes(list);
    // Starts at zero because storeAttributes() leaves out a vertical position of zero.
    int64 stored = 0;
    list.getInt64("Vertical", stored);
    vertical = static_cast<int32>(stored);
    return true;
}

bool MPartEvent::writeBinary(FArchive& archive)
{
    // The vertical position travels among the extra values, for this write only.
    setInt(kVerticalId, vertical, 0);
    const bool written = MEvent::writeBinary(archive);
    // Removed even when writing failed, so that the helper value does not stay among the part's
    // attributes.
    removeAttribute(kVerticalId);
    return written && archive.getError() == 0;
}

bool MPartEvent::readBinary(FArchive& archive)
{
    const bool read = MEvent::readBinary(archive);
    vertical = static_cast<int32>(getIntOrZero(kVerticalId));
    removeAttribute(kVerticalId);
    return read && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Splitting

MDataNode* MPartEvent::createSiblingNode() const
{
    // Instantiates the child node's own class, so a split or glued part keeps the same kind of
    // container. Needs a child node; the result is empty and its reference belongs to the caller.
    CmObject* made = childNode->classInfo()->createInstance();
    if (!made || !made->isA("MDataNode"))
    {
        if (made) made->releaseRef();
        return nullptr;
    }
    auto* node = static_cast<MDataNode*>(made);
    node->setDomain(childNode->getDomain());
    node->setName(childNode->getName().text16());
    return node;
}

bool MPartEvent::splitAt(MContext* context, double time, MEvent*& left, MEvent*& right)
{
    return splitAt(context, time, nullptr, left, right);
}

bool MPartEvent::splitAt(MContext* context, double time, MEventFilter* filter, MEvent*& left, MEvent*& right)
{
    // Without content there is nothing to distribute, and the plain split of the base class is
    // enough.
    if (!childNode) return MEvent::splitAt(context, time, left, right);
    if (!context) return false;
    const double partStart = context->getEventStart(this);
    const double partEnd = context->getEventEnd(this);
    if (!(partStart < time && time < partEnd)) return false;

    MDataNode* leftNode = createSiblingNode();
    MDataNode* rightNode = createSiblingNode();
    auto* head = static_cast<MPartEvent*>(clone());
    auto* tail = static_cast<MPartEvent*>(clone());
    head->setChildNode(leftNode);
    tail->setChildNode(rightNode);
    // The parts hold the nodes now; from here on, releasing a part also gives up its hold on its
    // node.
    if (leftNode) leftNode->releaseRef();
    if (rightNode) rightNode->releaseRef();
    auto discard = [&]()
    {
        head->releaseRef();
        tail->releaseRef();
        return false;
    };
    if (!leftNode || !rightNode) return discard();

    context->moveEventTo(head, partStart, false);
    context->setEventLength(head, time - partStart);
    // Uses the start and length given to the head, so the halves meet without a rounding gap. A
    // part from 4 to 12 split at 7 gives a head at 4 with length 3 and a tail from 7 to 12.
    context->moveEventTo(tail, partStart + (time - partStart), false);
    context->setEventEnd(tail, partEnd);

    MContext partContext(*context, this);
    MContext leftContext(*context, head);
    MContext rightContext(*context, tail);
    MAccessor* accessor = childNode->createAccessor(MAccessor::kRead);
    bool split = true;
    while (MEvent* event = accessor ? accessor->next() : nullptr)
    {
        const double at = partContext.getEventStart(event);
        // An event that starts within the tolerance of the split goes to the right whole, even if
        // it begins slightly earlier, instead of leaving a sliver on the left.
        if (std::fabs(at - time) <= kSplitTolerance || at > time)
        {
            MEvent* copy = event->duplicate(0);
            if (!copy)
            {
                split = false;
                break;
            }
            rightContext.moveEventTo(copy, at, true);
            insertInto(rightNode, copy);
        }
        else if (partContext.getEventEnd(event) > time + kSplitTolerance &&
                 (!filter || filter->accepts(event)))
        {
            MEvent* before = nullptr;
            MEvent* after = nullptr;
            // The filter is not passed on: it decides only about the direct children of this part.
            // The event is split in the context of the part that holds it, and both pieces come
            // with references that insertInto() hands over.
            if (!event->splitAt(&partContext, time, before, after))
            {
                split = false;
                break;
            }
            leftContext.moveEventTo(before, at, true);
            insertInto(leftNode, before);
            rightContext.moveEventTo(after, time, true);
            insertInto(rightNode, after);
        }
        else
        {
            // Takes events that end by the split, and also those that cross it but are refused by
            // the filter: they stay whole on the left and reach past the head's end.
            MEvent* copy = event->duplicate(0);
            if (!copy)
            {
                split = false;
                break;
            }
            leftContext.moveEventTo(copy, at, true);
            insertInto(leftNode, copy);
        }
    }
    if (accessor) accessor->release();
    if (!split)
    {
        // Only a failure in the loop clears the outputs; earlier refusals leave them untouched, so
        // callers should go by the return value.
        left = nullptr;
        right = nullptr;
        return discard();
    }

    head->setRoot(getChildRoot());
    tail->setRoot(getChildRoot());
    left = head;
    right = tail;
    return true;
}

// ---------------------------------------------------------------------------
// Gluing

MEvent* MPartEvent::glue(MContext* context, MEvent* other)
{
    if (!context || !other || !other->isTypeOf(className()) || !childNode || !other->getChildNode())
        return nullptr;
    auto* first = static_cast<MPartEvent*>(this);
    auto* second = static_cast<MPartEvent*>(other);
    // From here on "first" is the earlier part, which may be either this or other.
    if (context->getEventStart(second) < context->getEventStart(first)) std::swap(first, second);

    const double firstEnd = context->getEventEnd(first);
    const double secondStart = context->getEventStart(second);
    // The later part may lie inside the earlier one: 0 to 10 glued with 4 to 6 still ends at 10.
    const double end = std::max(firstEnd, context->getEventEnd(second));
    MEvent* track = context->getTrack();
    const bool keepWhole =
        track && track->isA("MTrackEvent") &&
        (static_cast<MTrackEvent*>(track)->getTrackFlags() & MTrackEvent::kTrackKeepEventsWhole);

    // The result gets content of its own: the parts being glued stay as they
    // are, so that undoing the glue brings them back unchanged.
    MDataNode* node = first->createSiblingNode();
    if (!node) return nullptr;
    auto* result = static_cast<MPartEvent*>(first->clone());
    result->setChildNode(node);
    node->releaseRef();
    context->setEventEnd(result, end);

    MContext firstContext(*context, first);
    MContext resultContext(*context, result);
    if (MAccessor* accessor = first->childNode->createAccessor(MAccessor::kRead))
    {
        while (MEvent* event = accessor->next())
        {
            const double at = firstContext.getEventStart(event);
            // Events at or beyond the first part's end are outside its range and are not carried
            // into the result.
            if (at >= firstEnd - kGlueEndTolerance) continue;
            MEvent* copy = event->duplicate(0);
            if (!copy)
            {
                // A result without this event would lose it.
                accessor->release();
                result->releaseRef();
                return nullptr;
            }
            resultContext.moveEventTo(copy, at, true);
            // With a first part ending at 8, an event from 7 to 9 is cut to end at 8, unless the
            // track keeps events whole.
            if (!keepWhole && firstContext.getEventEnd(event) > firstEnd)
                resultContext.setEventEnd(copy, firstEnd);
            insertInto(node, copy);
        }
        accessor->release();
    }

    MContext secondContext(*context, second);
    CmLinkedList gathered;
    if (MAccessor* accessor = second->childNode->createAccessor(MAccessor::kRead))
    {
        while (MEvent* event = accessor->next())
        {
            // Events that must not be trimmed are judged by their start, the others by their end.
            // With a second part starting at 8, an event from 7 to 9 is taken and later trimmed by
            // 1; a point at 7, or the same event on a track that keeps events whole, is left out.
            const bool whole = keepWhole || event->isPointEvent();
            const bool wanted = whole ? secondContext.getEventStart(event) >= secondStart - kSplitTolerance
                                      : secondContext.getEventEnd(event) > secondStart;
            if (wanted) gathered.add(event);
        }
        accessor->release();
    }
    CmLinkedList copies;
    MEditMethods* methods = getEditMethods();
    if (gathered.count() > 0)
    {
        // Without the second part's events the result would silently lose them.
        if (!methods || !methods->duplicateObjects(getChildRoot(), gathered, copies, 0))
        {
            result->releaseRef();
            return nullptr;
        }
        copies.ownership = 1;
        for (int32 i = 0; i < gathered.count(); ++i)
        {
            auto* source = static_cast<MEvent*>(gathered.at(i));
            auto* copy = static_cast<MEvent*>(copies.at(i));
            double at = secondContext.getEventStart(source);
            if (at < secondStart && !keepWhole && !copy->isPointEvent())
            {
                secondContext.trimEventStart(copy, secondStart - at);
                at = secondStart;
            }
            resultContext.moveEventTo(copy, at, true);
            // The list owns the copies and gives up its references itself, so the node needs one
            // of its own.
            copy->retain();
            insertInto(node, copy);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// The node of a part

MAccessor* MPartNode::createAccessor(int32 mode)
{
    // Other modes skip the check. The node can have several owners, and the track of each owner
    // that is a recording part gets the message, before the accessor is created.
    if (mode == MAccessor::kWrite)
    {
        // Writing into a part that is being recorded: its track wants to know.
        CmLinkedListIterator owners(&getOwners());
        while (CmObject* object = owners.next())
        {
            auto* owner = static_cast<MEvent*>(object);
            MDataNode* holder = owner->getParentNode();
            if (!owner->isPart() || !owner->isRecordingFlag() || !holder) continue;
            // The track is found one level up, as the first owner of the node in which the part
            // lies.
            MEvent* track = holder->getFirstOwner();
            if (!track || !track->isTrack()) continue;
            FMessage message("WriteAccessInRecord");
            track->notify(message);
        }
    }
    return MListNode::createAccessor(mode);
}
