/*
 * Implements what events share: copying, permission checks on flags, access to content and the two
 * stored forms. Requests about content go through getChildNode, which is null in the base, so they
 * have an answer for events without content. Extra values such as the lane and the controller sit
 * in the inherited list, whose entry flags decide what copies and duplicates carry. The binary
 * form has no keys for its own fields, so writeBinary and readBinary must keep the same order and
 * widths. Times are read and set through virtual methods, because derived classes store them.
 */
#include "model/events/mevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/time/marchivemode.h"

#include <cmath>

using namespace Veltraxon;

CM_IMPLEMENT_ABSTRACT_CLASS(MEvent, CmIDLink, 1);

namespace
{

MEvent::ChildInserter gChildInserter = nullptr;

// The entries a duplicate carries: neither transient, nor kept out of copies,
// nor raw pointers.
constexpr uint16 kDuplicateExcluded =
    FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2 | FAttributeValue::kPointer;

} // namespace

// ---------------------------------------------------------------------------
// MEvent

MEvent::MEvent() = default;

// The link, the parent node and the object part are not taken from the source. They get their
// defaults, which ties the new part to the new event. Flags 0x4003 (locked, muted, selected)
// arrive as 0x4002, so the selection is not copied.
MEvent::MEvent(const MEvent& other)
    : CmIDLink(), IDList(), flags(other.flags & ~(kSelected | kRecording | kInGroup))
{
    const CmOrderedArray* source = other.getArray();
    for (int32 i = 0; source && i < source->count(); ++i)
    {
        auto* entry = static_cast<FIntIDAttribute*>(source->at(i));
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        CmObject* copy = entry->clone();
        // The list takes over the clone's reference when it accepts it; a refused clone has no
        // other owner and is released here.
        if (copy && !list().add(copy)) copy->releaseRef();
    }
}

MEvent::~MEvent() = default;

tresult MEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IProjectObject2::iid) || iidEqual(iid, IProjectObject::iid))
    {
        // The part has no count of its own, so the reference is added to the event and keeps both
        // alive.
        addRef();
        *obj = static_cast<IProjectObject2*>(&objectPart);
        return kResultOk;
    }
    return CmIDLink::queryInterface(iid, obj);
}

int32 MEvent::compare(const CmObject* other) const
{
    if (!other || !other->isA("MEvent")) return CmIDLink::compare(other);
    const double mine = getStart();
    const double theirs = static_cast<const MEvent*>(other)->getStart();
    if (mine < theirs) return -1;
    if (mine > theirs) return 1;
    return 0;
}

MEvent* MEvent::fromObject(FUnknown* object)
{
    return static_cast<MEvent*>(CmObject::castFromUnknown(object, "MEvent"));
}

MEvent* MEvent::duplicate(int32 level)
{
    switch (level)
    {
    case 0:
        return static_cast<MEvent*>(clone());
    case 1:
        return getChildNode() ? nullptr : static_cast<MEvent*>(clone());
    case 2:
    {
        MEvent* copy = duplicate(1);
        if (copy && getChildNode()) copy->setChildNode(getChildNode());
        return copy;
    }
    default:
        return nullptr;
    }
}

bool MEvent::refreshContent()
{
    if (MDataNode* node = getChildNode()) node->refreshContent();
    return true;
}

bool MEvent::invalidateContexts()
{
    if (MDataNode* node = getChildNode()) node->invalidateContexts();
    return true;
}

// The root is reached through the child node, so an event without one is refused only by its own
// recording flag.
bool MEvent::isEditable()
{
    if (flags & kRecording) return false;
    MRoot* root = getChildRoot();
    if (!root) return true;
    return !root->isChangedByRecording(this);
}

int32 MEvent::getLane() const
{
    return static_cast<int32>(getIntOrZero(kLaneId));
}

void MEvent::setLane(int32 lane)
{
    setInt(kLaneId, lane, 0);
}

void MEvent::setName(const char16* text)
{
    if (MDataNode* node = getChildNode()) node->setName(text);
}

const char16* MEvent::getName() const
{
    MDataNode* node = getChildNode();
    return node ? node->getName().text16() : nullptr;
}

bool MEvent::snapTime(MContext* context, double& seconds)
{
    const double offset = getSnapOffset();
    if (!context || offset == 0.0) return false;
    // The incoming time is replaced, not adjusted: an event at 10 s whose snap offset converts to
    // 0.25 s gives 10.25 whatever was passed in.
    seconds = context->getEventStart(this) + context->eventLengthToSeconds(this, offset);
    return true;
}

bool MEvent::isRecordable()
{
    return isEditable() && !(flags & kNotRecordable);
}

bool MEvent::applyToContent(int32 code, MContext* context)
{
    MAccessor* accessor = createChildAccessor(0);
    if (!accessor) return true;
    MEvent* first = accessor->at(0);
    // The first child stands for the rest: if it has no child node, none of the children is
    // visited. The walk then starts again from the first, so that child gets the code too.
    if (first && first->getChildNode() && context)
    {
        MContext inner(*context, this);
        accessor->first();
        while (MEvent* event = accessor->next())
            event->applyToContent(code, &inner);
    }
    accessor->release();
    return true;
}

void MEvent::setRoot(MRoot* root)
{
    if (MDataNode* node = getChildNode()) node->setRoot(root);
}

uint32 MEvent::instanceCount() const
{
    return parentNode ? parentNode->instanceCount() : 0;
}

MAccessor* MEvent::createChildAccessor(int32 mode)
{
    MDataNode* node = getChildNode();
    return node ? node->createAccessor(mode) : nullptr;
}

const TTimeDomain& MEvent::getDomain() const
{
    MDataNode* node = getChildNode();
    // The result is a reference, so the fallback has to be a shared object that outlives the call.
    return node ? node->getDomain() : TTimeDomain::secondsDomain;
}

void MEvent::setDomain(const TTimeDomain& domain)
{
    if (MDataNode* node = getChildNode()) node->setDomain(domain);
}

void MEvent::trimStart(MContext* context, double distance)
{
    if (context) context->trimEventStart(this, distance);
}

void MEvent::trimEnd(MContext* context, double distance)
{
    if (context) context->trimEventEnd(this, distance);
}

MEditMethods* MEvent::getEditMethods() const
{
    return &MEditMethods::getDefault();
}

bool MEvent::writeNode(FAttributes& list)
{
    if (MDataNode* node = getChildNode()) list.setObject("Node", node, 2);
    return true;
}

bool MEvent::readNode(FAttributes& list)
{
    setChildNode(static_cast<MDataNode*>(list.getXmlObject("Node", "MDataNode")));
    return true;
}

int32 MEvent::childCount() const
{
    MDataNode* node = getChildNode();
    return node ? node->count() : 0;
}

CmObject* MEvent::getController()
{
    CmObject* controller = getObject(kControllerId);
    if (!controller)
    {
        controller = FComponentRegistry::instance()->createComponentByClass(this, kControllerCategory);
        if (!controller) return nullptr;
        // The list takes over the made reference; the entry stays out of files
        // and copies.
        if (!setObject(kControllerId, controller, 1, 3))
        {
            controller->releaseRef();
            return nullptr;
        }
    }
    // The kept entry owns the first reference and the caller gets a second, so a caller's release
    // does not destroy the controller the event keeps.
    controller->retain();
    return controller;
}

CmObject* MEvent::peekController() const
{
    return getObject(kControllerId);
}

MRoot* MEvent::getChildRoot() const
{
    MDataNode* node = getChildNode();
    return node ? node->getRoot() : nullptr;
}

bool MEvent::hasChildContent() const
{
    return !isPointEvent() && getChildNode() != nullptr;
}

bool MEvent::isRemovable()
{
    // Only the general lock and the not-removable flag count here; an event locked just in
    // position or size can still be removed.
    return isEditable() && !(flags & (kLocked | kNotRemovable));
}

bool MEvent::isSizable()
{
    return isEditable() && !(flags & (kSizeLocked | kNotSizable));
}

bool MEvent::insertChildByCommand(MEvent* child, CmObject* document)
{
    MDataNode* node = getChildNode();
    if (!node || !child || !gChildInserter) return false;
    gChildInserter(node, child, document, getChildRoot());
    return true;
}

QUIVRA_SEAM(mEventSetChildInserterSeam, "MEvent::setChildInserter", "tessel_model");

MEvent::ChildInserter MEvent::setChildInserter(ChildInserter inserter)
{
    mEventSetChildInserterSeam.setInstalled(inserter != nullptr);
    ChildInserter previous = gChildInserter;
    gChildInserter = inserter;
    // Returning the previous inserter lets the caller put it back later. Installing null makes
    // insertChildByCommand answer false again.
    return previous;
}

// ---------------------------------------------------------------------------
// Attribute form

bool MEvent::storeAttributes(FAttributes& list)
{
    if (!(MArchiveMode.load() & kArchiveNoTimes))
    {
        // The base mask 0x7BFA lacks 0x1, 0x4 and 0x400, so selection, recording and group
        // membership are not stored.
        const uint32 stored = flags & persistentFlagMask();
        if (stored != 0) list.setInt("Flags", stored);
        list.setFloat("Start", getStart());
        list.setFloat("Length", getLength());
        const double offset = getOffset();
        if (offset != 0.0) list.setFloat("Offset", offset);
    }
    writeNode(list);
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

bool MEvent::restoreAttributes(FAttributes& list)
{
    const bool noTimes = (MArchiveMode.load() & kArchiveNoTimes) != 0;
    if (!noTimes)
    {
        int64 stored = 0;
        list.getInt64("Flags", stored);
        // Stored bits are added to those already set and clear none: 0x10 on the event and 0x2 in
        // the data give 0x12.
        flags |= static_cast<uint32>(stored);
        double value = 0.0;
        if (list.getFloat("Start", value)) setStart(value);
        if (list.getFloat("Length", value)) setLength(value);
        // The variable may still hold the length. A zero offset is not written, so without this
        // reset an event of length 2 could come back with offset 2.
        value = 0.0;
        list.getFloat("Offset", value);
        setOffset(value);
        readNode(list);
    }
    else if (!getChildNode())
    {
        // When times are left out, a child node that is already present stays in place; only an
        // event without one takes the node from the data.
        readNode(list);
    }
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this), nullptr, noTimes);
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

bool MEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Flags are written in 16 bits, which holds the base mask; a derived mask with higher bits
    // would lose them here.
    if (!stream->writeInt16u(static_cast<uint16>(flags & persistentFlagMask())) ||
        !stream->writeDouble(getStart()) || !stream->writeDouble(getLength()) ||
        !stream->writeDouble(getOffset()))
        return false;
    if (!archive.writeObject(getChildNode(), true)) return false;
    if (MArchiveMode.load() & kArchiveDuplicate) return IDList::writeBinary(archive, kDuplicateExcluded);
    if (!IDList::writeBinary(archive)) return false;
    return archive.getError() == 0;
}

bool MEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint16 stored = 0;
    double start = 0.0, length = 0.0, offset = 0.0;
    // Everything is read into locals first, so data that ends early leaves the event's flags and
    // times untouched.
    if (!stream->readInt16u(stored) || !stream->readDouble(start) || !stream->readDouble(length) ||
        !stream->readDouble(offset))
        return false;
    flags |= stored;
    setStart(start);
    setLength(length);
    setOffset(offset);
    // Neither the content nor an extra value ever holds the event itself:
    // damaged data that names it there would make a cycle that keeps it alive.
    const FArchive::ClosedTo closed(archive, this);
    CmObject* node = archive.readObject("MDataNode", true);
    setChildNode(static_cast<MDataNode*>(node));
    // A class that holds content keeps the node through setChildNode, so the reference from
    // reading is given back here. Null is normal for an event without content.
    if (node) node->releaseRef();
    // Data of class version 0 is taken to hold no extra values, so the list is not read from it.
    if (archive.getClassVersion("MEvent") > 0 && !IDList::readBinary(archive)) return false;
    return archive.getError() == 0;
}
