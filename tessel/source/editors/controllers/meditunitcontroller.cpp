/*
 * Runs the contexts that one editor shows and keeps three parties in step: its own context list,
 * the time edit controller that owns it (if there is one) and the time views among its viewers. A
 * single change goes through `addContext`, `insertContext` or `removeContext`; larger ones are
 * gathered as a remove list and an add list and handed to `replaceContexts`, which also scrolls
 * and retitles. `synchronizeContexts` and `adoptSelectedEvents` build such lists, from changes in
 * the model and from a view's selection. `update` carries notices from range selections, the two
 * values and the root to the transport and the views. The methods at the end serve a simpler
 * set-up that changes the list without telling an owner or the time views.
 */
#include "editors/controllers/meditunitcontroller.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mcontextlistvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "editors/timeview/mtimeview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/gselection.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace
{

// Null and objects of another class both give null, so callers can pass a list entry or a lookup
// result without testing it first.
MEditContext* asEditContext(CmObject* object)
{
    return object && object->isA("MEditContext") ? static_cast<MEditContext*>(object) : nullptr;
}

// Compares addresses, not contents: two contexts on the same event are different entries here.
bool holdsIdentical(const CmLinkedList& list, const CmObject* object)
{
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (list.at(i) == object) return true;
    return false;
}

// A context without a track counts as not protected, as does a null context.
bool isProtectedTrack(MContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isLocked();
}

// The event's node reports a change (flags 0x1, 0x2 or 0x8).
bool nodeChanged(MDataNode* node)
{
    // 0xB is 0x1 | 0x2 | 0x8, so a node that carries only 0x4 counts as unchanged here; `update`
    // tests 0x4 by itself.
    return node && (node->getFlags() & 0xB) != 0;
}

} // namespace

MEditUnitController::MEditUnitController(MEditContext* context)
{
    // Set before the first append, so that no context enters the list under another ownership
    // mode.
    contexts.ownership = 2;
    if (context) contexts.append(context);
}

MEditUnitController::MEditUnitController() = default;

MEditUnitController::MEditUnitController(const CmContainer& list)
{
    contexts.ownership = 2;
    // Entries of `list` that are not edit contexts are skipped without notice. The iterator
    // belongs to this constructor, hence the delete after the loop.
    CmIterator* iterator = list.newIterator();
    while (!iterator->done())
        if (MEditContext* context = asEditContext(iterator->next())) contexts.append(context);
    delete iterator;
}

MEditUnitController::~MEditUnitController()
{
    // The values may outlive the controller in the controls that show them.
    if (contextListValue) contextListValue->detach();
    // The cast gives both list elements the type UValue*, which the braced list needs. Either
    // value may be null, since each is made only on first request.
    for (UValue* value : {static_cast<UValue*>(contextListValue), editActiveOnlyValue})
        if (value)
        {
            // Both values were given this controller as formatter. A control that still holds a
            // reference would otherwise keep a value that points to a destroyed controller.
            value->setFormatter(nullptr, value->getTag(), false);
            value->releaseRef();
        }
    if (event) event->releaseRef();
    contexts.removeAll();
    if (subController) subController->releaseRef();
}

// ----- Lookups -----

int32 MEditUnitController::indexOfContext(const CmObject* context) const
{
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
        if (contexts.at(i) == context) return i;
    return -1;
}

MEditContext* MEditUnitController::getContextAt(int32 index) const
{
    return asEditContext(contexts.at(index));
}

// Only the first viewer counts: when it is no MTimeView the answer is null, even if a later viewer
// is one.
MTimeView* MEditUnitController::mainTimeView() const
{
    auto* self = const_cast<MEditUnitController*>(this);
    return self->countViewers() > 0 ? dynamic_cast<MTimeView*>(self->viewerAt(0)) : nullptr;
}

// Appends in viewer order and does not clear `out`. Callers loop over this snapshot instead of the
// viewer list itself.
void MEditUnitController::collectEventViews(std::vector<MTimeView*>& out) const
{
    auto* self = const_cast<MEditUnitController*>(this);
    for (int32 i = 0, n = self->countViewers(); i < n; ++i)
        if (auto* view = dynamic_cast<MTimeView*>(self->viewerAt(i))) out.push_back(view);
}

// Null when there is no controller or it is of another class. Callers take null to mean that no
// owner has to be told of a change.
MTimeEditController* MEditUnitController::getTimeEditOwner()
{
    GEditController* owner = getController();
    return owner && owner->isA("MTimeEditController") ? static_cast<MTimeEditController*>(owner) : nullptr;
}

// The main view's current context wins over the list order. If that context is no edit context the
// answer is null; the first list entry is used only when there is no time view or it has no
// current context.
MEditContext* MEditUnitController::getFirstContext() const
{
    if (MTimeView* view = mainTimeView())
        if (MContext* current = view->getFirstContext()) return asEditContext(current);
    return getContextAt(0);
}

// Asks the owner first, then the main view's current context, then the first list entry. An
// owner's answer is final, even when it is null.
MRoot* MEditUnitController::getRoot() const
{
    auto* self = const_cast<MEditUnitController*>(this);
    if (MTimeEditController* owner = self->getTimeEditOwner()) return owner->getRoot();
    if (MTimeView* view = mainTimeView())
        if (MContext* current = view->getFirstContext()) return current->getRoot();
    return getFirstRoot();
}

MRoot* MEditUnitController::getFirstRoot() const
{
    MEditContext* first = getContextAt(0);
    return first ? first->getRoot() : nullptr;
}

// Builds the current context's owner name, then up to five others in brackets, going round the
// list from the current one. With A, B and C and B current, `start` is 1 and the indices are 2 % 3
// = 2 and 3 % 3 = 0, which gives "B (C, A)". One context gives just its name; no context or no
// owner leaves the title empty.
void MEditUnitController::buildTitle(Veltraxon::String& title) const
{
    title.assign(u"");
    MEditContext* first = getFirstContext();
    if (!first || !first->getOwner()) return;
    title.append(first->getOwner()->getName());
    const int32 count = contexts.count();
    if (count <= 1) return;
    // A current context that is not in the list gives -1, which is raised to 0 so that the modulo
    // below never sees a negative index.
    const int32 start = std::max(0, indexOfContext(first));
    title.append(u" (");
    for (int32 shown = 0; shown < 5 && shown < count - 1; ++shown)
    {
        MEditContext* context = getContextAt((start + 1 + shown) % count);
        if (shown > 0) title.append(u", ");
        if (context && context->getOwner()) title.append(context->getOwner()->getName());
    }
    // The current name and five others make six, so the dots first appear with seven contexts.
    if (count > 6) title.append(u" ...");
    title.append(u")");
}

// Answers the hull of the selected ranges in all time views: 2 to 5 in one and 4 to 9 in another
// give 2 to 9, gaps between ranges included. Views without a selection or a range are passed over.
// `start` and `end` are written only when the answer is true.
bool MEditUnitController::getSelectionRange(double& start, double& end)
{
    double earliest = std::numeric_limits<double>::max(), latest = 0.0;
    bool answered = false;
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
    {
        GSelection* selection = view->peekSelection();
        double from = 0.0, to = 0.0;
        if (!selection || !view->getSelectionRange(selection, from, to)) continue;
        answered = true;
        earliest = std::min(earliest, from);
        latest = std::max(latest, to);
    }
    if (!answered || earliest > latest) return false;
    start = earliest;
    end = latest;
    return true;
}

// Changes this one flag bit in each time view and leaves the other viewer flags as they are.
void MEditUnitController::setPartBorderFlag(bool on)
{
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
        view->setViewerFlags(on ? (view->getViewerFlags() | MTimeView::kPartBordersShown)
                                : (view->getViewerFlags() & ~MTimeView::kPartBordersShown));
}

// ----- Values -----

MContextListValue* MEditUnitController::getContextListValue()
{
    // Made on first request and kept; the reference stays with the controller. The value points at
    // `contexts` itself, which is why the destructor detaches it. Other methods test the member
    // directly, so a mere list change does not create the value.
    if (!contextListValue)
    {
        contextListValue = new MContextListValue(&contexts);
        contextListValue->setFormatter(this, 0, false);
    }
    return contextListValue;
}

UValue* MEditUnitController::getEditActiveOnlyValue()
{
    if (!editActiveOnlyValue)
    {
        editActiveOnlyValue = new UValue;
        editActiveOnlyValue->setFormatter(this, 0, false);
    }
    return editActiveOnlyValue;
}

// Looking up one of these two names creates its value if need be. Other names, and null, go to the
// base class.
UValue* MEditUnitController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "contextList") == 0) return getContextListValue();
    if (name && std::strcmp(name, "editActiveOnly") == 0) return getEditActiveOnlyValue();
    return PEditUnitController::findValue(name);
}

CmObject* MEditUnitController::findSubController(const char8* name)
{
    if (name && std::strcmp(name, "event") == 0) return event;
    return PEditUnitController::findSubController(name);
}

void MEditUnitController::setEvent(CmObject* object)
{
    if (object == event) return;
    // The new object is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (object) object->retain();
    if (event) event->releaseRef();
    event = object;
}

// ----- The context list -----

bool MEditUnitController::addContext(MEditContext* context)
{
    if (!context) return false;
    // The owner learns of the context first, then the list, then the views. There is no test for a
    // duplicate here: a context added twice has two entries.
    if (MTimeEditController* owner = getTimeEditOwner()) owner->addContext(context);
    contexts.append(context);
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
        view->addContext(context);
    return true;
}

bool MEditUnitController::removeContext(MEditContext* context)
{
    const int32 index = indexOfContext(context);
    if (index < 0) return false;
    // The list may hold the last reference, yet the views still need the context after it has left
    // the list. This reference keeps it alive until they have dropped it.
    context->retain();
    if (MTimeEditController* owner = getTimeEditOwner()) owner->removeContext(context);
    // Worked out before the removal, while `index` and the value still refer to the same list.
    // Removing an entry at or before the current position moves others down: with the value at 2,
    // removing entry 1 puts another context at 2, so listeners must be told even though the number
    // may stay the same.
    const bool shifts = contextListValue && index <= contextListValue->getValue();
    contexts.remove(context);
    if (shifts) contextListValue->changed(UValue::kChanged);
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
        view->removeContext(context);
    context->releaseRef();
    return true;
}

bool MEditUnitController::insertContext(int32 index, MEditContext* context)
{
    if (!context) return false;
    // Fetched before the insertion, because afterwards `index` names the new context. Owner and
    // views place it by this neighbour, not by number; without a neighbour the context is appended
    // everywhere.
    MEditContext* before = getContextAt(index);
    MTimeEditController* owner = getTimeEditOwner();
    if (!before)
    {
        if (owner) owner->addContext(context);
        contexts.append(context);
    }
    else
    {
        if (owner) owner->insertContext(context, before);
        contexts.insertAt(index, context);
        if (contextListValue && contextListValue->getValue() == index) contextListValue->setValue(index + 1);
    }
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
    {
        if (before)
            view->insertContext(context, before);
        else
            view->addContext(context);
    }
    return true;
}

void MEditUnitController::setCurrentContext(MEditContext* context)
{
    if (contextListValue)
    {
        // A null context, or one outside the list, sets the value to -1. `replaceContexts` uses
        // this when no context stays.
        contextListValue->setValue(indexOfContext(context));
        contextListValue->changed(UValue::kChanged);
    }
    std::vector<MTimeView*> views;
    collectEventViews(views);
    for (MTimeView* view : views)
    {
        std::vector<MContext*> shown;
        view->getContexts(shown);
        // Only views that show the context and have another one current are switched, so a view
        // already on it is not activated again.
        if (std::find(shown.begin(), shown.end(), context) != shown.end() &&
            view->getFirstContext() != context)
            view->activateContext(context, false, true);
    }
}

// Removes the current context last, so the views keep it while the others go.
void MEditUnitController::removeAllContexts()
{
    MEditContext* current = getFirstContext();
    // Runs backwards, so a removal does not shift the entries still to be visited.
    for (int32 i = contexts.count() - 1; i >= 0; --i)
        if (MEditContext* context = getContextAt(i); context && context != current) removeContext(context);
    if (current) removeContext(current);
}

// Finds the place that keeps the list ordered by track, then by start time. A null context goes to
// the end.
int32 MEditUnitController::insertionIndex(MEditContext* context) const
{
    const int32 count = contexts.count();
    if (!context) return count;
    MEvent* track = context->getTrack();
    const double start = context->getStart().seconds();
    MRoot* root = context->getRoot();
    // Gives the track's position in the root's track list, or -1 when it is not found. A new
    // context with order -1 therefore lands before the first entry of another track that is found.
    // The list is collected again at each call, so the cost grows with contexts times tracks.
    auto trackOrder = [root](MEvent* which) -> int32
    {
        if (!root || !which) return -1;
        CmLinkedList tracks;
        root->collectTracks(tracks, true, false);
        for (int32 i = 0, n = tracks.count(); i < n; ++i)
            if (tracks.at(i) == which) return i;
        return -1;
    };
    const int32 order = trackOrder(track);
    for (int32 i = 0; i < count; ++i)
    {
        MEditContext* entry = getContextAt(i);
        if (!entry) continue;
        // The strict comparison puts equal starts behind one another: with entries at 0, 4 and 8
        // seconds on this track, a new start of 4 gives index 2.
        if (entry->getTrack() == track && entry->getStart().seconds() > start) return i;
        if (entry->getTrack() != track && trackOrder(entry->getTrack()) > order) return i;
    }
    return count;
}

// Applies both lists as one step for the user. False means that both were empty and nothing was
// touched.
bool MEditUnitController::replaceContexts(const CmLinkedList& toRemove, const CmLinkedList& toAdd)
{
    if (toRemove.count() == 0 && toAdd.count() == 0) return false;
    UWindow* window = getWindow();
    std::optional<UWindowUpdateLock> lock;
    // Held over all the changes below, so the window does not redraw with half the contexts
    // exchanged. The optional allows for an editor without a window and lets the lock end early,
    // further down.
    if (window) lock.emplace(window);
    // Additions come before removals, so that a new context can become the current one when all
    // the old ones go.
    for (int32 i = 0, n = toAdd.count(); i < n; ++i)
        addContext(asEditContext(toAdd.at(i)));
    if (toRemove.count() > 0)
    {
        // Selections are emptied while the old contexts are still there, since they may contain
        // events that belong to them.
        std::vector<MTimeView*> views;
        collectEventViews(views);
        for (MTimeView* view : views)
            if (GSelection* selection = view->peekSelection())
            {
                selection->removeAll();
                selection->changed(1);
            }
        MEditContext* current = getFirstContext();
        // The current context must be handed on before it is removed. The successor is the first
        // entry that stays, which may be one just added.
        if (holdsIdentical(toRemove, current))
        {
            MEditContext* next = nullptr;
            for (int32 i = 0, n = contexts.count(); i < n && !next; ++i)
                if (MEditContext* context = getContextAt(i); context && !holdsIdentical(toRemove, context))
                    next = context;
            setCurrentContext(next);
        }
        for (int32 i = 0, n = toRemove.count(); i < n; ++i)
            removeContext(asEditContext(toRemove.at(i)));
    }
    MTimeEditController* owner = getTimeEditOwner();
    if (!owner)
        invalidateViewers();
    else
    {
        TTime start, end;
        if (!(owner->getStateFlags() & PTimeEditController::kNoTransport) && getFirstContext() &&
            getEventRange(start, end))
        {
            TTime left(TTimeDomain::secondsDomain, 0.0), right(TTimeDomain::secondsDomain, 0.0);
            if (owner->getVisibleRange(left, right))
            {
                const double from = start.seconds();
                const double to = end.seconds();
                const double visibleLeft = left.seconds();
                const double visibleRight = right.seconds();
                if (from < visibleLeft || to > visibleRight)
                {
                    // Moves the visible range so that the event starts at the left edge, with the
                    // width unchanged. With 10 to 20 visible and an event from 25 to 28, the shift
                    // is 15 and the new range 25 to 35. An event longer than the range still runs
                    // out on the right.
                    const double shift = from - visibleLeft;
                    owner->setVisibleRange(TTime(TTimeDomain::secondsDomain, visibleLeft + shift),
                                           TTime(TTimeDomain::secondsDomain, visibleRight + shift), true,
                                           false, 0);
                }
            }
        }
        owner->updateDisplayInterval();
        owner->updateWindowTitle();
    }
    // Must be read while the lock exists; the reset ends it, and only then can the window draw at
    // once.
    const bool wasUpdating = lock && lock->wasUpdating();
    lock.reset();
    if (wasUpdating && window) window->updateNow(false);
    return true;
}

// Compares each context with the model after a change. A context goes when its track is locked, or
// when its owner or the owner of an ancestor has left its parent node; a removed owner's
// successors get new contexts under the same parent. The topmost ancestor is exempt from that
// test, as it has no parent context.
bool MEditUnitController::synchronizeContexts()
{
    CmLinkedList toRemove;
    CmLinkedList toAdd;
    // This list receives contexts made with new below, while `toRemove` names ones that `contexts`
    // already holds.
    toAdd.ownership = 1;
    // Stays true only if every entry is to go. An empty list starts as false, so an editor without
    // contexts is not closed here.
    bool removesAll = contexts.count() > 0;
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        MEditContext* context = getContextAt(i);
        bool remove = false;
        MEditContext* parent = context ? context->getParent() : nullptr;
        MEvent* owner = context ? context->getOwner() : nullptr;
        // Contexts under a parent whose node reports no change are kept without a closer look.
        if (owner && parent && parent->getContentNode() && nodeChanged(parent->getContentNode()))
        {
            if (isProtectedTrack(context) || (owner->getFlags() & 0x4000))
                remove = true;
            else if (!(context->getContentNode() && !(context->getContentNode()->getFlags() & 0x8)))
            {
                // An owner without a parent node is no longer in the model. Its replacements are
                // taken only if they have the same class and lie directly in the parent's content
                // node.
                if (!owner->getParentNode())
                {
                    remove = true;
                    CmLinkedList successors;
                    if (MReplaceCommand::findReplacement(owner, &successors))
                        for (int32 k = 0, m = successors.count(); k < m; ++k)
                        {
                            CmObject* object = successors.at(k);
                            if (!object || !object->isA("MEvent")) continue;
                            auto* successor = static_cast<MEvent*>(object);
                            if (std::strcmp(successor->className(), owner->className()) != 0) continue;
                            if (successor->getParentNode() != parent->getContentNode()) continue;
                            // Two old events may have been replaced by the same new one. Comparing
                            // owners makes sure that it gets one context, not two.
                            bool known = false;
                            for (int32 j = 0; j < toAdd.count() && !known; ++j)
                                known = asEditContext(toAdd.at(j))->getOwner() == successor;
                            if (!known) toAdd.append(new MEditContext(*parent, successor));
                        }
                }
                else
                    for (MEditContext* up = parent; up && !remove; up = up->getParent())
                        if (MEvent* upOwner = up->getOwner();
                            upOwner && up->getParent() && !upOwner->getParentNode())
                            remove = true;
            }
        }
        // Removals are only noted here; changing `contexts` inside the loop would upset its index
        // and count.
        if (remove)
            toRemove.append(context);
        else
            removesAll = false;
    }
    // Has to come before the two tests below, which depend on what is left to add.
    filterNewContexts(toAdd);
    if (toRemove.count() == 0 && toAdd.count() == 0) return false;
    // Nothing would be left to show, so the window is asked to close and the contexts stay in the
    // list until then.
    if (removesAll && toAdd.count() == 0)
    {
        closeWindow();
        return true;
    }
    return replaceContexts(toRemove, toAdd);
}

void MEditUnitController::closeWindow()
{
    GEditController* owner = getController();
    UWindow* window = owner ? owner->getWindow() : nullptr;
    if (!window) return;
    IController* controller = window->getControllerInterface();
    CmObject* object = controller ? CmObject::castFromUnknown(controller, "CmObject") : nullptr;
    // A window whose controller is some object other than this owner is left open, as the editor
    // is then just a part of it.
    if (controller && object && object != owner) return;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(window, new FMessage("closeWindow"), true);
}

// Makes the contexts follow the selected events of one class. With contexts on A and B and a
// selection of B and C, B is kept, A goes and C gets a new context.
bool MEditUnitController::adoptSelectedEvents(MEditUnit* editUnit, const char* className, int32 maxCount)
{
    MTimeView* view = editUnit ? editUnit->getTimeView() : nullptr;
    GSelection* selection = view ? view->getSelection() : nullptr;
    if (!selection || !className) return false;
    std::vector<MEvent*> selected;
    for (int32 i = 0, n = selection->count(); i < n; ++i)
    {
        CmObject* object = selection->at(i);
        // The name comparison asks for the exact class; isA alone would let derived events
        // through.
        if (object && object->isA("MEvent") && std::strcmp(object->className(), className) == 0)
            selected.push_back(static_cast<MEvent*>(object));
    }
    if (selected.empty()) return false;
    CmLinkedList toRemove;
    CmLinkedList toAdd;
    toAdd.ownership = 1;
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        MEditContext* context = getContextAt(i);
        auto kept = std::find(selected.begin(), selected.end(), context ? context->getOwner() : nullptr);
        // Erasing the match leaves in `selected` just the events that still need a context.
        if (kept != selected.end())
            selected.erase(kept);
        else
            toRemove.append(context);
    }
    for (MEvent* chosen : selected)
    {
        MContext* holder = editUnit->contextOfEvent(chosen);
        MEditContext* editHolder = asEditContext(holder);
        if (!editHolder || !holder->getTrack() || isProtectedTrack(holder) || !holder->getEditMethods() ||
            !holder->getEditMethods()->canInsert(holder, chosen))
            continue;
        toAdd.append(new MEditContext(*editHolder, chosen));
        // The limit counts new contexts only, not those kept; a `maxCount` below 1 means no limit.
        if (maxCount >= 1 && toAdd.count() >= maxCount) break;
    }
    // The exchange would leave the editor empty, for instance when no chosen event may be
    // inserted. The old contexts stay and the answer is still true.
    if (toRemove.count() == contexts.count() && toAdd.count() == 0) return true;
    return replaceContexts(toRemove, toAdd);
}

bool MEditUnitController::getEventRange(TTime& start, TTime& end)
{
    MEditContext* first = getFirstContext();
    if (!first) return false;
    start = TTime(first->getDomain(), 0.0);
    end = TTime(first->getDomain(), 0.0);
    MEvent* owner = first->getOwner();
    // An owner with an offset takes its start from the parent context; otherwise the context's own
    // start is used. `getContentStart` follows the same rule.
    if (MEditContext* parent = first->getParent(); parent && owner && owner->getOffset() != 0.0)
        start.setTime(TTime(TTimeDomain::secondsDomain, parent->getEventStart(owner)));
    else
        start.setTime(first->getStart());
    end.setTime(first->getEnd());
    return true;
}

bool MEditUnitController::getContentStart(TTime& time)
{
    bool found = false;
    double earliest = 0.0;
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        // This cast is unchecked, so the list must hold nothing but MEditContext objects.
        auto* context = static_cast<MEditContext*>(contexts.at(i));
        MEvent* owner = context->getOwner();
        MEditContext* parent = context->getParent();
        const double start = parent && owner && owner->getOffset() != 0.0 ? parent->getEventStart(owner)
                                                                          : context->getStart().seconds();
        // `found` marks the first entry, so the initial 0.0 never competes with real starts: 3 and
        // 5 give 3, not 0.
        if (!found || start < earliest) earliest = start;
        found = true;
    }
    if (!found) return PEditUnitController::getContentStart(time);
    time.setTime(TTime(TTimeDomain::secondsDomain, earliest));
    return true;
}

// The latest end of all contexts, which need not belong to the one that starts last. An empty list
// leaves the answer to the base class.
bool MEditUnitController::getContentEnd(TTime& time)
{
    bool found = false;
    double latest = 0.0;
    for (int32 i = 0, n = contexts.count(); i < n; ++i)
    {
        const double end = static_cast<MEditContext*>(contexts.at(i))->getEnd().seconds();
        if (!found || end > latest) latest = end;
        found = true;
    }
    if (!found) return PEditUnitController::getContentEnd(time);
    time.setTime(TTime(TTimeDomain::secondsDomain, latest));
    return true;
}

// ----- Notices -----

void MEditUnitController::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(sender);
        bool ofView = false;
        std::vector<MTimeView*> views;
        collectEventViews(views);
        for (MTimeView* view : views)
            ofView = ofView || view->peekSelection() == range;
        // A range selection that belongs to none of the time views is not handled here and falls
        // through to the base class.
        if (ofView)
        {
            TransportDevice* device = TransportDevice::getInstance();
            MTimeEditController* owner = getTimeEditOwner();
            // The transport follows the selection only in edit mode and while stopped, so a
            // selection made during playback does not move the position.
            if (!range->isEmpty() && device && device->isEditModeOn() && !device->isRunning() && owner)
            {
                // The end is the reference when 0x8 is set without 0x1; in all other cases it is
                // the start.
                const bool useEnd = range->hasFlag(0x8) && !range->hasFlag(0x1);
                TTime reference = useEnd ? range->getEnd() : range->getStart();
                TTime absolute = reference;
                MTimeEditController::toAbsoluteTime(owner, reference, absolute);
                if (range->hasFlag(0x1))
                    device->locate(absolute.seconds());
                else if (std::abs(device->getPosition() - absolute.seconds()) > 1e-9)
                    device->setCursorPosition(absolute, false);
            }
            return;
        }
    }
    // The test for a non-null sender matters here and below: a value not yet made is null and
    // would match a null sender.
    if (sender && sender == contextListValue)
    {
        if (MTimeView* view = mainTimeView())
            if (MEditContext* context = getContextAt(contextListValue->getValue()))
                view->activateContext(context, true, true);
        return;
    }
    if (sender && sender == editActiveOnlyValue)
    {
        std::vector<MTimeView*> views;
        collectEventViews(views);
        for (MTimeView* view : views)
            view->setEditActiveContextOnly(editActiveOnlyValue->getValue() > 0);
        return;
    }
    // Unlike the cases above, this one does not return, so the base class sees the root's notice
    // too.
    if (sender && sender == getRoot())
    {
        MEditContext* first = getFirstContext();
        if (contextListValue && first && first->getContentNode() &&
            (first->getContentNode()->getFlags() & 0x4))
            contextListValue->changed(UValue::kChanged);
        if (auto* view = dynamic_cast<PTimeView*>(countViewers() > 0 ? viewerAt(0) : nullptr))
            view->setViewerFlags(view->getViewerFlags() | 0x400);
        if (event) event->update(sender, code);
    }
    PEditUnitController::update(sender, code);
}

bool MEditUnitController::notify(FMessage& message)
{
    if (message.isMessage("Editor Broadcast")) return GCommandManager::answer(message, 2);
    return PEditUnitController::notify(message);
}

bool MEditUnitController::storeAttributes(FAttributes& attributes)
{
    const bool result = PEditUnitController::storeAttributes(attributes);
    // Stored only by a controller without an owner, and only when the option is on; a missing
    // entry stands for off.
    if (!getController() && editActiveOnlyValue && editActiveOnlyValue->getValue())
        attributes.setInt("EditActiveContextOnly", 1);
    return result;
}

bool MEditUnitController::restoreAttributes(FAttributes& attributes)
{
    const bool result = PEditUnitController::restoreAttributes(attributes);
    if (getController()) return result;
    int64 value = 0;
    // Without the entry the value is neither made nor changed. Any stored number other than 0 is
    // restored as 1.
    if (attributes.getInt64("EditActiveContextOnly", value))
        getEditActiveOnlyValue()->setValue(value ? 1 : 0);
    return result;
}

// ----- The project window's own set-up -----

void MEditUnitController::addEditContext(MEditContext* context)
{
    // Touches the list alone: unlike `addContext`, it tells neither an owner nor the time views.
    if (context) contexts.append(context);
}

bool MEditUnitController::removeEditContext(MEditContext* context)
{
    const int32 index = indexOfContext(context);
    if (index < 0) return false;
    ++dropCount;
    // The views are emptied before the context leaves the list, so that none of their subviews
    // outlives it.
    for (UView* view : editViews)
    {
        // The event area's rows follow its track list, not the contexts.
        if (!dynamic_cast<PTrackViewList*>(view)) view->removeAllViews();
    }
    contexts.remove(context);
    return true;
}

void MEditUnitController::addEditView(UView* view)
{
    // Views are kept as plain pointers, without a reference, so a view must be taken out with
    // `removeEditView` before it is destroyed. Null and repeated views are ignored.
    if (view && std::find(editViews.begin(), editViews.end(), view) == editViews.end())
        editViews.push_back(view);
}

void MEditUnitController::removeEditView(UView* view)
{
    editViews.erase(std::remove(editViews.begin(), editViews.end(), view), editViews.end());
}

UView* MEditUnitController::getEditViewAt(int32 index) const
{
    return index >= 0 && index < countEditViews() ? editViews[static_cast<std::size_t>(index)] : nullptr;
}

void MEditUnitController::setSubController(CmObject* controller)
{
    if (controller == subController) return;
    // Same order as in `setEvent`: retain the new one, then release the old one.
    if (controller) controller->retain();
    if (subController) subController->releaseRef();
    subController = controller;
}
