/*
 * Keeps the events of an edit together with their contexts, either as flat pairs or as one event
 * array per context. References follow the option word: each path that stores a pointer takes the
 * reference the options ask for, and each path that removes one gives it back, so the options must
 * stay the same for the life of a list. Copies take references of their own, and takeAll adds to
 * the receiving list before it clears the other.
 */
#include "model/contexts/mcandidatelists.h"

#include "base/containers/cmarray.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

namespace
{

constexpr int32 kPairGrowth = 50;
constexpr int32 kGroupCapacity = 32;
constexpr int32 kGroupGrowth = 128;

} // namespace

// ---------------------------------------------------------------------------
// MEditCandidateList

MEditCandidateList::MEditCandidateList(uint16 options, int32 capacity)
    : pairs(capacity > 0 ? capacity : 0, kPairGrowth), options(options)
{
}

MEditCandidateList::MEditCandidateList(const MEditCandidateList& other)
    : CmObject(other), pairs(other.pairs), options(other.options)
{
    // The copied pairs need references of their own; without this loop both destructors would give
    // back the same ones.
    for (int32 i = 0; i < pairs.count(); ++i)
        hold(pairs.at(i)->key, pairs.at(i)->value);
}

MEditCandidateList::~MEditCandidateList()
{
    clear();
}

void MEditCandidateList::hold(MEvent* event, MContext* context)
{
    if ((options & kHoldContexts) && context) context->retain();
    if ((options & kHoldEvents) && event) event->retain();
}

void MEditCandidateList::drop(MEvent* event, MContext* context)
{
    if ((options & kHoldContexts) && context) context->releaseRef();
    if ((options & kHoldEvents) && event) event->releaseRef();
}

bool MEditCandidateList::add(MEvent* event, MContext* context)
{
    if (!pairs.add(event, context)) return false;
    // Taken only after the pair is stored: a refused pair must leave no reference behind, as no
    // later drop would match it.
    hold(event, context);
    return true;
}

bool MEditCandidateList::setAt(int32 index, MEvent* event, MContext* context)
{
    if (index < 0 || index >= pairs.count()) return false;
    Pairs::Pair* pair = pairs.at(index);
    // The new pair is held before the old one is dropped. When the same event or context is set
    // again, the other order could destroy it in between.
    hold(event, context);
    drop(pair->key, pair->value);
    pair->key = event;
    pair->value = context;
    return true;
}

bool MEditCandidateList::removeAt(int32 index)
{
    if (index < 0 || index >= pairs.count()) return false;
    Pairs::Pair* pair = pairs.at(index);
    // `pair` points into the array, so its references are given back before the entry is removed.
    drop(pair->key, pair->value);
    return pairs.removeAt(index);
}

bool MEditCandidateList::remove(MEvent* event)
{
    // Goes through removeAt so that the references are dropped too. Further pairs of the same
    // event stay.
    for (int32 i = 0; i < pairs.count(); ++i)
        if (pairs.at(i)->key == event) return removeAt(i);
    return false;
}

bool MEditCandidateList::containsContentOf(MDataNode* node) const
{
    for (int32 i = 0; i < pairs.count(); ++i)
        if (MEvent* event = pairs.at(i)->key; event && event->getChildNode() == node) return true;
    return false;
}

int32 MEditCandidateList::indexOfContent(MDataNode* node) const
{
    // A null node gives -1 even when a candidate has no child node.
    for (int32 i = 0; i < pairs.count(); ++i)
        if (MEvent* event = pairs.at(i)->key; event && node && event->getChildNode() == node) return i;
    return -1;
}

void MEditCandidateList::takeAll(MEditCandidateList& other)
{
    // Taking from itself would append to the list being read and then clear it.
    if (&other == this) return;
    // Each pair is held under this list's options before the other list lets go, so an object that
    // only the other list kept alive survives if this one holds its kind.
    for (int32 i = 0; i < other.pairs.count(); ++i)
        add(other.pairs.at(i)->key, other.pairs.at(i)->value);
    other.clear();
}

void MEditCandidateList::clear()
{
    // Contexts are released in a first pass and events in a second; the pairs must stay readable
    // until both are done.
    for (int32 i = 0; i < pairs.count(); ++i)
        if ((options & kHoldContexts) && pairs.at(i)->value) pairs.at(i)->value->releaseRef();
    for (int32 i = 0; i < pairs.count(); ++i)
        if ((options & kHoldEvents) && pairs.at(i)->key) pairs.at(i)->key->releaseRef();
    pairs.removeAll();
}

MEvent* MEditCandidateList::eventAt(int32 index) const
{
    return index >= 0 && index < pairs.count() ? pairs.at(index)->key : nullptr;
}

MContext* MEditCandidateList::contextAt(int32 index) const
{
    return index >= 0 && index < pairs.count() ? pairs.at(index)->value : nullptr;
}

// ---------------------------------------------------------------------------
// MContextCandidateList

MContextCandidateList::MContextCandidateList(uint16 options) : groups(0, kPairGrowth), options(options) {}

MContextCandidateList::MContextCandidateList(const MContextCandidateList& other)
    : CmObject(other), groups(0, kPairGrowth), options(other.options)
{
    for (int32 i = 0; i < other.groups.count(); ++i)
    {
        MEditContext* context = other.groups.at(i)->key;
        // Every group gets a new array. Sharing the other list's array would let both lists change
        // it and release it in clear.
        auto* events = new CmArray(kGroupCapacity, kGroupGrowth);
        const CmArray* source = other.groups.at(i)->value;
        for (int32 j = 0; j < source->count(); ++j)
            events->add(source->at(j));
        groups.add(context, events);
        if ((options & kHoldContexts) && context) context->retain();
    }
}

MContextCandidateList::~MContextCandidateList()
{
    clear();
}

bool MContextCandidateList::add(MEvent* event, MEditContext* context)
{
    if (!event) return false;
    MEvent* owner = context ? context->getOwner() : nullptr;
    for (int32 i = 0; i < groups.count(); ++i)
    {
        MEditContext* grouped = groups.at(i)->key;
        // The group keeps the context it was opened with; a later context of the same owner only
        // contributes its event and is not retained. Contexts A and B of one owner, added with one
        // event each, give a single group under A with two events. A null context matches only the
        // group without a context.
        if (grouped == context || (grouped && context && grouped->getOwner() == owner))
            return groups.at(i)->value->add(event);
    }
    auto* events = new CmArray(kGroupCapacity, kGroupGrowth);
    events->add(event);
    if (!groups.add(context, events))
    {
        // The group was not stored, so clear will never reach this array and its creation
        // reference is given back here.
        events->releaseRef();
        return false;
    }
    if ((options & kHoldContexts) && context) context->retain();
    return true;
}

MEditContext* MContextCandidateList::groupContext(int32 group) const
{
    return group >= 0 && group < groups.count() ? groups.at(group)->key : nullptr;
}

int32 MContextCandidateList::eventCount(int32 group) const
{
    return group >= 0 && group < groups.count() ? groups.at(group)->value->count() : 0;
}

MEvent* MContextCandidateList::eventAt(int32 group, int32 index) const
{
    if (group < 0 || group >= groups.count()) return nullptr;
    // Only the group number is checked here; the index goes to the array as it is.
    return static_cast<MEvent*>(groups.at(group)->value->at(index));
}

bool MContextCandidateList::containsEvent(MEvent* event) const
{
    for (int32 i = 0; i < groups.count(); ++i)
        if (groups.at(i)->value->containsIdentical(event)) return true;
    return false;
}

void MContextCandidateList::takeAll(MContextCandidateList& other)
{
    if (&other == this) return;
    for (int32 i = 0; i < other.groups.count(); ++i)
    {
        MEditContext* context = other.groups.at(i)->key;
        const CmArray* events = other.groups.at(i)->value;
        // Going through add merges the events into groups already here when their owners match.
        for (int32 j = 0; j < events->count(); ++j)
            add(static_cast<MEvent*>(events->at(j)), context);
    }
    other.clear();
}

void MContextCandidateList::clear()
{
    for (int32 i = 0; i < groups.count(); ++i)
    {
        if ((options & kHoldContexts) && groups.at(i)->key) groups.at(i)->key->releaseRef();
        // Gives back the creation reference of the array made in add or in the copy constructor.
        groups.at(i)->value->releaseRef();
    }
    groups.removeAll();
}
