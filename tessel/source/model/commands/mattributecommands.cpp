/*
 * Changes single attributes of an event: priority, vertical value, mute, locks, name and color.
 * Except in MMuteCommand, which flips its own flag, doIt writes the command's value into the event
 * and keeps the event's former one in its place, so a second run puts that back. Mute, lock,
 * rename and color commands hold a write accessor through AttributeWriteAccess while they work.
 * For priority, vertical and color, uniteWith lets an older command stand for a newer one on the
 * same event and node.
 */
#include "model/commands/mattributecommands.h"

#include "base/containers/cmcontainer.h"
#include "gui/graphics/ucolor.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

namespace
{

// A write accessor of a node, released on every path; empty without node or access.
class AttributeWriteAccess
{
public:
    explicit AttributeWriteAccess(MDataNode* node)
        : accessor(node ? node->createAccessor(MAccessor::kWrite) : nullptr)
    {
    }
    ~AttributeWriteAccess() { release(); }
    AttributeWriteAccess(const AttributeWriteAccess&) = delete;
    AttributeWriteAccess& operator=(const AttributeWriteAccess&) = delete;

    explicit operator bool() const { return accessor != nullptr; }
    void release()
    {
        if (accessor) accessor->releaseRef();
        // Cleared so that the destructor does not release the accessor a second time after an
        // explicit release.
        accessor = nullptr;
    }

private:
    MAccessor* accessor;
};

void collectEventAndNode(CmContainer* nodes, CmContainer* events, MDataNode* node, MEvent* event)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

// The history only offers commands of exactly the same class.
template <class Command>
bool sameEventAndNode(const Command& older, MCommand* newer)
{
    // The class check has to come first, because the static_cast below relies on it.
    if (!newer || !newer->isA(older.className())) return false;
    auto* other = static_cast<Command*>(newer);
    return other->getEvent() == older.getEvent() && other->getNode() == older.getNode();
}

} // namespace

// ---------------------------------------------------------------------------
// MPriorityCommand

void MPriorityCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

bool MPriorityCommand::uniteWith(MCommand* newer)
{
    // Nothing is copied from the newer command. After priority went from 1 to 2 to 3, the older
    // command holds 1 and the newer one 2; running the older one alone leads from 3 back to 1.
    return sameEventAndNode(*this, newer);
}

void MPriorityCommand::doIt()
{
    if (!event) return;
    const int32 old = event->getPriority();
    event->setPriority(priority);
    if (node) node->notifyEventChanged(event, true);
    priority = old;
    if (node) node->changed(1);
}

// ---------------------------------------------------------------------------
// MVerticalCommand

void MVerticalCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

bool MVerticalCommand::uniteWith(MCommand* newer)
{
    return sameEventAndNode(*this, newer);
}

void MVerticalCommand::doIt()
{
    if (!event) return;
    const int32 old = event->getVertical();
    event->setVertical(vertical);
    if (node)
    {
        node->notifyEventChanged(event, true);
        // An audio clip's regions are its structure.
        if (node->isA("PAudioClip")) node->setFlags(MDataNode::kChangeStructure);
    }
    vertical = old;
    if (node) node->changed(1);
}

// ---------------------------------------------------------------------------
// MMuteCommand

void MMuteCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

void MMuteCommand::doIt()
{
    AttributeWriteAccess access(node);
    if (!access || !event)
    {
        // Without write access or an event nothing changes, so the command must not stay undoable.
        clearFlags(kCommandUndoable);
        return;
    }
    node->notifyEventChanged(event, true);
    event->setMuted(mute != 0);
    mute = mute ? 0 : 1;
}

// ---------------------------------------------------------------------------
// MEditLockCommand

void MEditLockCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

// Translates the event's lock flags into the command's own bits, so that doIt can compare and
// store them in one number. Other event flags are left out; a null event gives 0.
uint16 MEditLockCommand::packLockBits(const MEvent* event)
{
    if (!event) return 0;
    const uint32 flags = event->getFlags();
    uint16 bits = 0;
    if (flags & MEvent::kPositionLocked) bits |= kLockPosition;
    if (flags & MEvent::kSizeLocked) bits |= kLockSize;
    if (flags & MEvent::kLocked) bits |= kLockFull;
    return bits;
}

void MEditLockCommand::doIt()
{
    AttributeWriteAccess access(node);
    if (!access || !event)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    node->notifyEventChanged(event, false);
    const uint16 current = packLockBits(event);
    // The event already has exactly the wanted locks, so there would be nothing to take back.
    if (current == lockBits)
    {
        clearFlags(kCommandUndoable);
        return;
    }
    // All three flags are written, so a bit missing from lockBits takes that lock off.
    event->setLockFlag(MEvent::kPositionLocked, (lockBits & kLockPosition) != 0);
    event->setLockFlag(MEvent::kSizeLocked, (lockBits & kLockSize) != 0);
    event->setLockFlag(MEvent::kLocked, (lockBits & kLockFull) != 0);
    lockBits = current;
}

// ---------------------------------------------------------------------------
// MRenameCommand

void MRenameCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

void MRenameCommand::doIt()
{
    if (!event) return;
    // An event with content carries its name in its child node, which
    // announces the change itself; only other events need their holder.
    AttributeWriteAccess access(!event->getChildNode() ? node : nullptr);
    if (!event->getChildNode() && node) node->notifyEventChanged(event, false);
    const char16* current = event->getName();
    // The former name is copied before setName, since the pointer from getName need not outlast
    // the change. A null name is kept as an empty string.
    std::u16string old = current ? current : u"";
    event->setName(name.c_str());
    name = std::move(old);
}

// ---------------------------------------------------------------------------
// MColorCommand

MColorCommand::MColorCommand(MEvent* event, const UColor* color, MDataNode* node)
    : event(event), node(node), index(-1), value(color ? color->getRgb() : 0)
{
    clearFlags(kColorIndexed);
}

MColorCommand::MColorCommand(MEvent* event, int32 index, MDataNode* node)
    : event(event), node(node), index(index), value(0)
{
    // A negative index asks for no color at all. Both flags are then set, and doIt tests
    // kColorNone first, so the index is not written.
    if (index < 0) setFlags(kColorNone);
    setFlags(kColorIndexed);
}

void MColorCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collectEventAndNode(nodes, events, node, event);
}

bool MColorCommand::uniteWith(MCommand* newer)
{
    return sameEventAndNode(*this, newer);
}

// Goes depth first through the events below the given one and announces each in the node that
// holds it, without changing their attributes. A child node that gives no write accessor is passed
// over together with everything below it.
void MColorCommand::announceDescendants(MEvent* event)
{
    MDataNode* child = event ? event->getChildNode() : nullptr;
    if (!child) return;
    MAccessor* accessor = child->createAccessor(MAccessor::kWrite);
    if (!accessor) return;
    while (MEvent* inner = accessor->next())
    {
        child->notifyEventChanged(inner, false);
        announceDescendants(inner);
    }
    accessor->releaseRef();
}

void MColorCommand::doIt()
{
    if (!event) return;
    // The parent found here is stored in the command, so later runs, uniteWith and collectObjects
    // use the same node. If there is none either, the color still changes, without a notice to a
    // node.
    if (!node) node = event->getParentNode();
    AttributeWriteAccess access(node);
    if (node) node->notifyEventChanged(event, false);
    announceDescendants(event);

    int64 oldIndex = -1;
    const bool hadIndex = event->getInt(MEvent::kColorIndexId, oldIndex);
    if (!hadIndex) oldIndex = -1;
    int64 oldValue = 0;
    const bool hadValue = event->getInt(MEvent::kColorId, oldValue);
    if (!hadValue) oldValue = 0;

    // An event ends up with an index, a direct color or neither: each branch removes the attribute
    // that it does not set.
    if (flags & kColorNone)
    {
        event->removeAttribute(MEvent::kColorIndexId);
        event->removeAttribute(MEvent::kColorId);
    }
    else if (flags & kColorIndexed)
    {
        event->removeAttribute(MEvent::kColorId);
        event->setInt(MEvent::kColorIndexId, index);
    }
    else
    {
        event->removeAttribute(MEvent::kColorIndexId);
        event->setInt(MEvent::kColorId, value);
    }

    // Turns the command into its own reverse. If the event had index 3 and got a direct color, the
    // command now holds index 3 with kColorIndexed, and the next run removes the direct color and
    // sets the index. An event that had neither attribute leaves kColorNone, so the next run
    // removes both.
    index = static_cast<int32>(oldIndex);
    value = static_cast<uint32>(oldValue);
    if (hadIndex)
    {
        setFlags(kColorIndexed);
        clearFlags(kColorNone);
    }
    else
    {
        clearFlags(kColorIndexed | kColorNone);
        if (!hadValue) setFlags(kColorNone);
    }
}
