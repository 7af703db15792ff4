/*
 * Keeps an ordered list of contexts whose front entry is the current one, and answers questions
 * about events by finding which context's content node holds them. Entries join through addContext
 * or insertContext, each taking a reference that removeContext or the destructor gives back.
 * Switching the current context reorders the list, so positions and iterators do not survive a
 * switch. Selection queries start from getCurrentSelection, which the time view overrides, and
 * then sort or pair the events with their contexts.
 */
#include "model/editing/meditunit.h"

#include "base/containers/cmcontainer.h"
#include "base/object/cmobject.h"
#include "base/object/fseam.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <memory>

namespace
{
// One value for the whole program rather than a member, so every unit reads the same state.
bool gEditUnitGlobalTransposed = false;
}

MEditUnit::MEditUnit(MContext* context)
{
    // Virtual calls inside a constructor stay in this class, so a derived addContext is not
    // reached from here.
    if (context) addContext(context);
}

MEditUnit::MEditUnit(const CmContainer& list)
{
    std::unique_ptr<CmIterator> each(list.newIterator());
    while (each && !each->done())
        if (auto* context = dynamic_cast<MContext*>(each->next())) addContext(context);
}

MEditUnit::~MEditUnit()
{
    // One release per entry, matching the retain made when the entry was stored.
    for (MContext* context : contexts)
        context->releaseRef();
    contexts.clear();
}

MEditUnit* MEditUnit::fromObject(CmObject* object)
{
    // The two classes are unrelated by inheritance, so this is a sideways cast that needs the
    // object's runtime type; a static_cast would not compile.
    return dynamic_cast<MEditUnit*>(object);
}

const MEditUnit* MEditUnit::fromObject(const CmObject* object)
{
    return dynamic_cast<const MEditUnit*>(object);
}

CmObject* MEditUnit::toObject(MEditUnit* unit)
{
    return dynamic_cast<CmObject*>(unit);
}

bool MEditUnit::isGlobalDisplayTransposed()
{
    return gEditUnitGlobalTransposed;
}

QUIVRA_SEAM(mEditUnitSetGlobalDisplayTransposedSeam, "MEditUnit::setGlobalDisplayTransposed", "tessel_app");

void MEditUnit::setGlobalDisplayTransposed(bool state)
{
    mEditUnitSetGlobalDisplayTransposedSeam.setInstalled(true);
    gEditUnitGlobalTransposed = state;
}

// ---------------------------------------------------------------------------
// The context list

bool MEditUnit::addContext(MContext* context)
{
    if (!context) return false;
    // Retained before it is stored, so an entry never lacks its reference. Null is refused here
    // and in insertContext, so the list holds no null entries.
    context->retain();
    contexts.push_back(context);
    return true;
}

bool MEditUnit::removeContext(MContext* context)
{
    auto found = std::find(contexts.begin(), contexts.end(), context);
    if (found == contexts.end()) return false;
    if (found == contexts.begin() && contexts.size() > 1)
    {
        // Hands over the current role while the context is still listed, so both sides get their
        // notices. Removing A from A B C first gives B C A, then B C. A sole context is removed
        // without a notice.
        setCurrentContext(contexts[1]);
        // The rotation moved the context, so the old iterator now points at a different entry. If
        // it is gone after the switch, there is nothing left to erase or release here.
        found = std::find(contexts.begin(), contexts.end(), context);
        if (found == contexts.end()) return true;
    }
    contexts.erase(found);
    // Released last, since this may be the final reference.
    context->releaseRef();
    return true;
}

bool MEditUnit::setCurrentContext(MContext* context)
{
    auto found = std::find(contexts.begin(), contexts.end(), context);
    if (!context || found == contexts.end()) return false;
    if (found == contexts.begin()) return true;
    // The old context is told while it still leads the list; the new one is told only after the
    // rotation, so getFirstContext already answers it during its notice.
    contexts.front()->setCurrent(false, true);
    // A rotation keeps the cyclic order: A B C D made current at C reads C D A B.
    std::rotate(contexts.begin(), found, contexts.end());
    context->setCurrent(true, true);
    return true;
}

bool MEditUnit::insertContext(MContext* context, MContext* before)
{
    if (!context) return true;
    auto found = std::find(contexts.begin(), contexts.end(), before);
    if (found == contexts.end()) return true;
    context->retain();
    // Appending keeps the cyclic meaning of "before": X in front of A in A B C gives A B C X, and
    // X still precedes A when the list wraps round.
    if (found == contexts.begin())
        contexts.push_back(context);
    else
        contexts.insert(found, context);
    return true;
}

MContext* MEditUnit::getFirstContext() const
{
    return contexts.empty() ? nullptr : contexts.front();
}

MContext* MEditUnit::getSecondContext() const
{
    return contexts.size() >= 2 ? contexts[1] : nullptr;
}

MContext* MEditUnit::getLastContext() const
{
    return contexts.size() >= 2 ? contexts.back() : nullptr;
}

void MEditUnit::getContexts(std::vector<MContext*>& out) const
{
    out.insert(out.end(), contexts.begin(), contexts.end());
}

bool MEditUnit::isContextEditable(MContext* context) const
{
    // Only the flag and the front position count; membership in the list is not checked.
    if (!context) return false;
    if (context == getFirstContext()) return true;
    return !editActiveContextOnly;
}

MContext* MEditUnit::contextOfEvent(MEvent* event) const
{
    std::vector<MContext*> list;
    getContexts(list);
    if (!event) return list.empty() ? nullptr : list.front();
    MDataNode* node = event->getParentNode();
    for (MContext* context : list)
    {
        MDataNode* content = context ? context->getContentNode() : nullptr;
        if (!content) continue;
        if (node)
        {
            // An event with a parent node is matched by node alone, without walking events. If
            // contexts share the node, the one nearest the front wins.
            if (content == node) return context;
            continue;
        }
        // A detached event: the context whose node yields it.
        MAccessor* accessor = content->createAccessor(MAccessor::kRead);
        if (!accessor) continue;
        bool holds = false;
        while (MEvent* each = accessor->next())
            if (each == event)
            {
                holds = true;
                break;
            }
        // Reached both after a hit and after a full walk, so the accessor is released before any
        // return.
        accessor->release();
        if (holds) return context;
    }
    return nullptr;
}

MAccessor* MEditUnit::createAccessor(int32 mode, MContext* context) const
{
    if (!context) context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(mode) : nullptr;
    // The hook receives the resolved context, so it sees the current one when the caller passed
    // null.
    if (accessor) accessorCreated(accessor, context);
    return accessor;
}

void MEditUnit::accessorCreated(MAccessor* /*accessor*/, MContext* /*context*/) const
{
}

MEditMethods* MEditUnit::getEditMethods(MEvent* event) const
{
    // A non-null event that no context holds gives null; there is no fallback to the current
    // context.
    MContext* context = contextOfEvent(event);
    return context ? context->getEditMethods() : nullptr;
}

int32 MEditUnit::interpretOpen(GAction* /*action*/, bool /*queryOnly*/)
{
    return -1;
}

bool MEditUnit::forEachEvent(EventVisitor visitor, void* data) const
{
    if (!visitor) return true;
    // Walks a copy, so a visitor that switches the current context does not disturb the loop. The
    // copy takes no references, so the contexts must stay alive during the walk.
    std::vector<MContext*> list;
    getContexts(list);
    std::vector<MDataNode*> visited;
    for (MContext* context : list)
    {
        MDataNode* node = context ? context->getContentNode() : nullptr;
        if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        // Marked before the accessor is requested, so a node that yields none is not tried again
        // for a later context.
        visited.push_back(node);
        MAccessor* accessor = node->createAccessor(MAccessor::kRead);
        if (!accessor) continue;
        bool go = true;
        while (go)
        {
            MEvent* event = accessor->next();
            if (!event) break;
            go = visitor(event, context, data);
        }
        accessor->release();
        if (!go) return false;
    }
    return true;
}

int32 MEditUnit::getContextRow(MContext* context) const
{
    MEvent* track = context ? context->getTrack() : nullptr;
    // 0 is also what a missing track gives, so it does not prove that a track exists.
    return track ? track->getVertical() : 0;
}

bool MEditUnit::copyEvents(MEditMethods* methods, const CmContainer& source, CmContainer& destination,
                           int32 mode) const
{
    MRoot* root = getFirstRoot();
    return methods && root && methods->duplicateObjects(root, source, destination, mode);
}

// ---------------------------------------------------------------------------
// Queries

int32 MEditUnit::getAvailability() const
{
    return getFirstContext() ? 1 : 0;
}

MRoot* MEditUnit::getFirstRoot() const
{
    MContext* first = getFirstContext();
    return first ? first->getRoot() : nullptr;
}

GSelection* MEditUnit::getEventSelection() const
{
    auto* selection = dynamic_cast<GSelection*>(getCurrentSelection());
    // A range selection is a GSelection too, so the cast alone is not enough.
    return selection && selection->getSelectionKind() == kEventSelection ? selection : nullptr;
}

void MEditUnit::getSelectedEvents(std::vector<MEvent*>& out, const char* className) const
{
    GSelection* selection = getEventSelection();
    if (!selection) return;
    std::vector<std::pair<double, MEvent*>> found;
    std::unique_ptr<CmIterator> each(selection->newIterator());
    while (each && !each->done())
    {
        auto* event = dynamic_cast<MEvent*>(each->next());
        if (!event || (className && !event->isA(className))) continue;
        MContext* context = getEventContext(event);
        // Sorted by the context's start time for the event; an event without a context falls back
        // to its own start.
        found.emplace_back(context ? context->getEventStart(event) : event->getStart(), event);
    }
    // Compares times only, and stability keeps the selection's order for ties: starts 4, 1, 4 come
    // out as second, first, third.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Appends; whatever the caller already had in the list stays in front.
    for (const auto& entry : found)
        out.push_back(entry.second);
}

int32 MEditUnit::getSelectionKind() const
{
    auto* selection = dynamic_cast<GSelection*>(getCurrentSelection());
    return selection ? selection->getSelectionKind() : kNoSelection;
}

bool MEditUnit::getRangeSelection(double& start, double& end) const
{
    auto* selection = dynamic_cast<GSelection*>(getCurrentSelection());
    return selection && selection->getSelectionKind() == kRangeSelection && selection->getRange(start, end);
}

MContext* MEditUnit::getEventContext(MEvent* event) const
{
    // The null check matters: contextOfEvent would answer the current context for a null event.
    return event ? contextOfEvent(event) : nullptr;
}

void MEditUnit::fillCandidates(const std::vector<MEvent*>& events, MEditCandidateList& candidates) const
{
    for (MEvent* event : events)
        if (MContext* context = getEventContext(event)) candidates.add(event, context);
}

bool MEditUnit::collectCandidates(MEditCandidateList* candidates, const CmContainer& elements) const
{
    if (!candidates) return false;
    std::unique_ptr<CmIterator> each(elements.newIterator());
    while (each && !each->done())
    {
        auto* event = dynamic_cast<MEvent*>(each->next());
        if (!event) continue;
        // Asks contextOfEvent directly, unlike fillCandidates, so an override of getEventContext
        // has no effect here.
        if (MContext* context = contextOfEvent(event)) candidates->add(event, context);
    }
    return candidates->count() > 0;
}

void MEditUnit::getContextOrigin(MEditContext* context, TTime& origin) const
{
    // A null context leaves the caller's value untouched.
    if (!context) return;
    MEvent* owner = context->getOwner();
    MEditContext* parent = context->getParent();
    // With a parent and an owner of non-zero offset, the origin is where the parent places the
    // owner, in seconds; otherwise the context's own start is used.
    if (parent && owner && owner->getOffset() != 0.0)
    {
        TTime seconds(TTimeDomain::secondsDomain, parent->getEventStart(owner));
        origin.setTime(seconds);
        return;
    }
    origin.setTime(context->getStart());
}
