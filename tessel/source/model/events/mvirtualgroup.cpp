/*
 * Keeps a named set of events that belong to other nodes, and walks it. The group event reaches
 * its node through setChildNode, which handles the reference and the owner entry together;
 * selection and the binary form pass through it to the member list. Both the node and the accessor
 * can change that list, and each has to set or clear the group mark along with the entry, because
 * the mark makes another group refuse the event. The accessor works by position, so it has to find
 * its place again after a removal.
 */
#include "model/events/mvirtualgroup.h"

#include "base/archive/farchive.h"

CM_IMPLEMENT_CLASS(MVirtualGroup, MDataNode, 1);
CM_IMPLEMENT_CLASS(MVirtualGroupEvent, MEvent, 1);

namespace
{

// Members are held with a reference each.
constexpr uint16 kMemberOwnership = 2;

} // namespace

// ---------------------------------------------------------------------------
// MVirtualGroup

MVirtualGroup::MVirtualGroup(const char16* name) : MDataNode(name)
{
    members.ownership = kMemberOwnership;
}

MVirtualGroup::MVirtualGroup(const MVirtualGroup& other) : MDataNode(other)
{
    members.ownership = kMemberOwnership;
    for (int32 i = 0; i < other.members.count(); ++i)
        members.append(other.members.at(i));
}

MVirtualGroup::~MVirtualGroup()
{
    members.removeAll();
}

MEvent* MVirtualGroup::eventAt(int32 index) const
{
    return index < 0 ? nullptr : static_cast<MEvent*>(members.at(index));
}

MAccessor* MVirtualGroup::createAccessor(int32 mode)
{
    // While setRoot runs, null is handed out, so the base class finds no way to walk the events
    // and the members' roots stay untouched.
    if (settingRoot) return nullptr;
    return new MVNodeAccessor(this, mode);
}

bool MVirtualGroup::removeEvent(MEvent* event)
{
    if (!containsEvent(event)) return false;
    // The mark goes first: unlinking drops the list's reference, which may be the last one and end
    // the event.
    event->setInGroup(false);
    members.unlink(event);
    return true;
}

bool MVirtualGroup::insertEvent(MEvent* event)
{
    if (!event || event->isInGroup()) return false;
    event->setInGroup(true);
    return members.append(event);
}

bool MVirtualGroup::containsEvent(MEvent* event) const
{
    return event && members.containsIdentical(event);
}

void MVirtualGroup::setRoot(MRoot* root)
{
    // The data node would hand the root on to the events it walks; the members
    // are other nodes' events and must keep their own.
    settingRoot = true;
    MDataNode::setRoot(root);
    settingRoot = false;
}

bool MVirtualGroup::writeBinary(FArchive& archive)
{
    return MDataNode::writeBinary(archive) && members.writeBinary(archive) && archive.getError() == 0;
}

bool MVirtualGroup::readBinary(FArchive& archive)
{
    if (!MDataNode::readBinary(archive)) return false;
    members.removeAll();
    const bool read = members.readBinary(archive);
    // The container form keeps whatever mode was stored; members are always
    // held with a reference each, only events may be members, and each once.
    members.ownership = kMemberOwnership;
    // Walking backwards keeps the lower positions valid while entries are removed, and of equal
    // entries the first survives: for A, B, A the entry at 2 finds an equal one at 0 and goes.
    // This runs after a failed read too, so whatever was read is brought into order before false
    // is returned.
    for (int32 i = members.count() - 1; i >= 0; --i)
    {
        CmObject* object = members.at(i);
        if (!object->isA("MEvent") || members.indexOfEqual(object) < i)
            members.removeAt(i);
        else
            static_cast<MEvent*>(object)->setInGroup(true);
    }
    return read && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// MVirtualGroupEvent

MVirtualGroupEvent::MVirtualGroupEvent(const char16* name)
{
    auto* node = new MVirtualGroup(name);
    setChildNode(node);
    node->releaseRef();
}

MVirtualGroupEvent::MVirtualGroupEvent(const MVirtualGroupEvent& other) : MEvent(other)
{
    setChildNode(other.group);
}

MVirtualGroupEvent::~MVirtualGroupEvent()
{
    setChildNode(nullptr);
}

// The type is checked before anything changes, so a refused node leaves the old group in place.
// The new node is retained before the old one is let go, and the field is null while the old group
// drops its owner, so nobody asking in between gets the node being left.
bool MVirtualGroupEvent::setChildNode(MDataNode* node)
{
    if (node == group) return true;
    if (node && !node->isA("MVirtualGroup")) return false;
    if (node)
    {
        node->retain();
        node->addOwner(this);
    }
    if (MVirtualGroup* old = group)
    {
        group = nullptr;
        old->removeOwner(this);
        old->releaseRef();
    }
    group = static_cast<MVirtualGroup*>(node);
    return true;
}

MEvent* MVirtualGroupEvent::duplicate(int32 level)
{
    switch (level)
    {
    case 0:
        return static_cast<MEvent*>(clone());
    case 1:
    case 2:
    {
        // For level 1 the copy first shares this group through the copy constructor, which brings
        // over the base values, and then swaps it for an empty one; the shared group loses the
        // copy as an owner again.
        auto* copy = new MVirtualGroupEvent(*this);
        if (level == 2) return copy;
        auto* fresh = new MVirtualGroup(group ? group->getName().text16() : nullptr);
        copy->setChildNode(fresh);
        fresh->releaseRef();
        return copy;
    }
    default:
        return nullptr;
    }
}

void MVirtualGroupEvent::setSelected(bool state)
{
    MEvent::setSelected(state);
    if (!group) return;
    CmLinkedList& members = group->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
        static_cast<MEvent*>(members.at(i))->setSelected(state);
}

MAccessor* MVirtualGroupEvent::createNodeAccessor()
{
    return group ? group->createAccessor(MAccessor::kRead) : nullptr;
}

// Only the group's record is written, nothing of the event's own base, and reading mirrors that.
bool MVirtualGroupEvent::writeBinary(FArchive& archive)
{
    if (!group) return false;
    return group->writeBinary(archive) && archive.getError() == 0;
}

bool MVirtualGroupEvent::readBinary(FArchive& archive)
{
    if (!group)
    {
        auto* node = new MVirtualGroup;
        setChildNode(node);
        node->releaseRef();
    }
    return group->readBinary(archive) && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// MVNodeAccessor

MVNodeAccessor::MVNodeAccessor(MVirtualGroup* group, int32 mode) : MAccessor(mode), group(group)
{
    // Only the plain pointer is kept, without a reference: the group has to outlive its accessors.
    index = group && group->count() > 0 ? 0 : -1;
}

MEvent* MVNodeAccessor::member(int32 position) const
{
    return group && position >= 0 ? static_cast<MEvent*>(group->getMembers().at(position)) : nullptr;
}

int32 MVNodeAccessor::indexOfMember(const MEvent* event) const
{
    if (!group || !event) return -1;
    const CmLinkedList& members = group->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
        if (members.at(i) == event) return i;
    return -1;
}

int32 MVNodeAccessor::passing(int32 from, int32 step) const
{
    const int32 size = group ? group->count() : 0;
    for (int32 i = from; i >= 0 && i < size; i += step)
        if (passes(member(i))) return i;
    return -1;
}

MEvent* MVNodeAccessor::current() const
{
    return member(index);
}

// Hands out the member stood on and then moves, so a loop sees the first member too. After the
// last one the index is -1, and from there previous gives null as well; first, last or seek start
// again.
MEvent* MVNodeAccessor::next()
{
    MEvent* event = member(index);
    if (!event) return nullptr;
    index = passing(index + 1, 1);
    return event;
}

MEvent* MVNodeAccessor::previous()
{
    MEvent* event = member(index);
    if (!event) return nullptr;
    index = passing(index - 1, -1);
    return event;
}

void MVNodeAccessor::seek(MEvent* event)
{
    index = indexOfMember(event);
}

void MVNodeAccessor::first()
{
    index = passing(0, 1);
}

void MVNodeAccessor::last()
{
    index = passing(group ? group->count() - 1 : -1, -1);
}

bool MVNodeAccessor::removeCurrent()
{
    MEvent* event = member(index);
    if (!event) return false;
    // Moves on first, so that remove sees another member as the current one and keeps the walk
    // there. In A, B, C standing on B, next sets the index to 2; once B is gone, C is found again
    // at 1.
    next();
    return remove(event);
}

bool MVNodeAccessor::remove(MEvent* event)
{
    const int32 at = indexOfMember(event);
    if (at < 0) return false;
    MEvent* standing = member(index);
    event->setInGroup(false);
    group->getMembers().unlink(event);
    // Stay on the same member; removing the current one leaves the walk done.
    index = standing == event ? -1 : indexOfMember(standing);
    return true;
}

bool MVNodeAccessor::insert(MEvent* event)
{
    if (!group || !event || event->isInGroup()) return false;
    const bool wasDone = index < 0;
    event->setInGroup(true);
    const bool added = group->getMembers().append(event);
    // Like every node behind an accessor the group takes over the caller's
    // reference, as its removal gives one back; the list retained its own.
    if (added) event->releaseRef();
    if (added && wasDone && group->count() == 1) index = 0;
    return added;
}

bool MVNodeAccessor::contains(MEvent* event) const
{
    return event && event->isInGroup() && indexOfMember(event) >= 0;
}

// Positions here count accepted members only, as in at: with A and C passing out of A, B, C, the
// answer for C is 1, and for B it is -1.
int32 MVNodeAccessor::indexOf(MEvent* event) const
{
    if (!event || !event->isInGroup() || !group) return -1;
    int32 counted = 0;
    const CmLinkedList& members = group->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
    {
        auto* walked = static_cast<MEvent*>(members.at(i));
        const bool accepted = passes(walked);
        if (walked == event) return accepted ? counted : -1;
        if (accepted) ++counted;
    }
    return -1;
}

MEvent* MVNodeAccessor::at(int32 position) const
{
    if (!group || position < 0) return nullptr;
    const CmLinkedList& members = group->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
    {
        auto* walked = static_cast<MEvent*>(members.at(i));
        if (passes(walked) && position-- == 0) return walked;
    }
    return nullptr;
}

int32 MVNodeAccessor::count() const
{
    if (!group) return 0;
    if (!filter) return group->count();
    int32 accepted = 0;
    const CmLinkedList& members = group->getMembers();
    for (int32 i = 0; i < members.count(); ++i)
        if (passes(static_cast<MEvent*>(members.at(i)))) ++accepted;
    return accepted;
}

bool MVNodeAccessor::removeAll()
{
    if (!group) return false;
    CmLinkedList& members = group->getMembers();
    // Backwards, so that unlinking does not shift members still to be visited.
    for (int32 i = members.count() - 1; i >= 0; --i)
    {
        auto* walked = static_cast<MEvent*>(members.at(i));
        if (!passes(walked)) continue;
        walked->setInGroup(false);
        members.unlink(walked);
    }
    // Whatever is left failed the filter, so the walk ends up done.
    first();
    return true;
}
