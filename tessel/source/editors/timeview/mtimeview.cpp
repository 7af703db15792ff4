/*
 * Gives event views their common behaviour by joining a view on a time axis with an edit unit that
 * holds contexts. A view nested in another defers to the viewer around it for the snapper, for the
 * context of an event, and for the controller and selection it lacks itself. Activating a context
 * passes through the unit, its controller and the editor, then redraws and scrolls under a window
 * update lock. The remaining methods answer questions about time: transposition at a position, and
 * the spans of the selection and of the edited parts.
 */
#include "editors/timeview/mtimeview.h"

#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmtarray.h"
#include "base/notify/fhostclasses.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/info/pinfoview.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselectionmovecommand.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "editors/timeview/meventimagescheme.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uskincolor.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

CM_IMPLEMENT_ABSTRACT_CLASS(MTimeView, PTimeView, 1);

// The references point to function statics, so callers may keep them. A value outside the enum
// gets the muted selection colour, as the last return serves both.
const UColor& MTimeView::getNamedColor(NamedColor which)
{
    // Looked up once; a skin change resolves them again.
    static USkinColor mutedPen("mtvMutedPenColor", 7);
    static USkinColor mutedBack("mtvMutedBackColor", 6);
    static USkinColor selection("mtvSelectionColor", 12);
    static USkinColor selectionMute("mtvSelectionMuteColor", 13);
    switch (which)
    {
    case kMutedPenColor:
        return mutedPen;
    case kMutedBackColor:
        return mutedBack;
    case kSelectionColor:
        return selection;
    case kSelectionMuteColor:
        break;
    }
    return selectionMute;
}

// ---------------------------------------------------------------------------
// Construction

MTimeView::MTimeView() = default;

MTimeView::MTimeView(const Veltraxon::Rect& frame, MContext* context) : PTimeView(frame), MEditUnit(context)
{
}

// The contexts go to the edit unit and the frame to the view; the two bases are set up
// independently of each other.
MTimeView::MTimeView(const Veltraxon::Rect& frame, const CmContainer& contexts)
    : PTimeView(frame), MEditUnit(contexts)
{
}

MTimeView::~MTimeView()
{
    if (overlapRects)
    {
        // Emptied before the reference is given back, so that another holder of the list would not
        // be left with this view's rectangles.
        overlapRects->removeAll();
        overlapRects->releaseRef();
    }
    if (viewImage) viewImage->releaseRef();
}

// Makes the overlap list once and keeps it until the view is destroyed. The scheme is asked at
// this call only, so one installed later does not change the decision; `force` skips the question.
void MTimeView::enableOverlapMarking(bool force)
{
    if (overlapRects) return;
    MEventImageScheme* scheme = MEventImageScheme::getDefault();
    if (!force && !(scheme && scheme->wantsOverlapMarking())) return;
    overlapRects = new CmLinkedList;
    overlapRects->ownership = 1;
}

// Takes over the caller's reference: none is added here, and it is released on replacement or in
// the destructor. Null just drops the present image.
void MTimeView::setViewImage(MEventImage* image)
{
    // Without this test the same image would be released first and then kept, possibly after its
    // last reference was gone.
    if (image == viewImage) return;
    if (viewImage) viewImage->releaseRef();
    viewImage = image;
}

const UColor& MTimeView::getSelectionColor()
{
    return getNamedColor(kSelectionColor);
}

const UColor& MTimeView::getSelectionMuteColor()
{
    return getNamedColor(kSelectionMuteColor);
}

bool MTimeView::getEventRect(MEvent*, MContext*, URect&)
{
    // The base view knows no event geometry, so it answers false and leaves the rectangle
    // untouched; `getEventDrawRect` does the same.
    return false;
}

bool MTimeView::getDrawMargins(int32& left, int32& right)
{
    left = 10;
    right = 11;
    return true;
}

bool MTimeView::getEventDrawRect(MEvent*, MContext*, const URect&, URect&)
{
    return false;
}

// Returns a copy of the list, so a loop over it is not disturbed when the unit reorders its
// contexts, as a change of the current context may do. The contexts themselves are borrowed.
std::vector<MContext*> MTimeView::contextList() const
{
    std::vector<MContext*> contexts;
    getContexts(contexts);
    return contexts;
}

// ---------------------------------------------------------------------------
// Viewers and controllers around the view

GViewer* MTimeView::enclosingViewer() const
{
    // The flag decides, not the view tree: a view without it reports no enclosing viewer even when
    // it sits inside one.
    if (!hasViewerFlag(kSubView)) return nullptr;
    return GViewer::findParentViewer(const_cast<MTimeView*>(this));
}

MTimeView* MTimeView::enclosingTimeView() const
{
    GViewer* viewer = enclosingViewer();
    // Narrower than `enclosingViewer`: a parent viewer of another class gives null, which the cast
    // depends on.
    return viewer && viewer->isA("MTimeView") ? static_cast<MTimeView*>(viewer) : nullptr;
}

// A controller of the view's own wins. Otherwise the enclosing time view is asked for the one it
// holds, a single step outwards and not a search through further levels.
PTimeEditController* MTimeView::findTimeEditController()
{
    if (PTimeEditController* own = getTimeEditController()) return own;
    if (GViewer* viewer = enclosingViewer())
        if (viewer->isA("PTimeView")) return static_cast<PTimeView*>(viewer)->getTimeEditController();
    return nullptr;
}

PInfoView* MTimeView::getInfoView()
{
    PTimeEditController* controller = findTimeEditController();
    auto* info = controller ? dynamic_cast<PInfoView*>(controller->getInfoView()) : nullptr;
    // A hidden info view counts as none, so `updateInfoView` does no work for it.
    return info && info->isShown() ? info : nullptr;
}

void MTimeView::updateInfoView()
{
    PInfoView* info = getInfoView();
    if (!info) return;
    GSelection* selection = getSelection();
    // Tests the object bit, so a selection of several kinds still shows its events. Anything else
    // clears the display by passing nulls.
    if (selection && (selection->getSelectionKind() & GSelection::kObjectSelection))
        info->showSelection(dynamic_cast<MEventSelection*>(selection), this);
    else
        info->showSelection(nullptr, nullptr);
}

// A sub view uses the snapper of the time view around it, so that both snap to the same grid.
// `isSnapOn` must take the same path, or the grid and its on state could come from different
// views.
PTimeSnapper* MTimeView::getSnapper()
{
    if (isSubView())
        if (GViewer* viewer = enclosingViewer(); viewer && viewer->isA("PTimeView"))
            return static_cast<PTimeView*>(viewer)->getSnapper();
    return PTimeView::getSnapper();
}

bool MTimeView::isSnapOn()
{
    if (isSubView())
        if (GViewer* viewer = enclosingViewer(); viewer && viewer->isA("PTimeView"))
            return static_cast<PTimeView*>(viewer)->isSnapOn();
    return PTimeView::isSnapOn();
}

GSelection* MTimeView::getSelection()
{
    // A selection the view already has comes first. A sub view without one takes the selection of
    // the nearest viewer among its parents, and with no such viewer the base class decides.
    if (!peekSelection() && isSubView())
        for (UView* up = getParent(); up; up = up->getParent())
            if (up->isA("GViewer")) return static_cast<GViewer*>(up)->getSelection();
    return PTimeView::getSelection();
}

// ---------------------------------------------------------------------------
// What the model asks of the unit's view

CmObject* MTimeView::getCurrentSelection() const
{
    // Goes through `getSelection`, so a sub view may answer with the selection of a viewer around
    // it.
    return const_cast<MTimeView*>(this)->getSelection();
}

CmObject* MTimeView::getEnclosingViewer() const
{
    return enclosingViewer();
}

const TTimeDomain& MTimeView::getTimeDomain() const
{
    // A view without a time scale measures in seconds.
    if (PTimeScale* scale = getTimeScale()) return scale->getDomain();
    return TTimeDomain::secondsDomain;
}

bool MTimeView::getGridStep(TTime& step) const
{
    return const_cast<MTimeView*>(this)->getSnapStep(step);
}

int32 MTimeView::getRangeFirstRow(GSelection* range) const
{
    // Any other kind of selection, or none, gives -1, so callers have to test for it before using
    // the row.
    return range && range->isA("PRangeSelection") ? static_cast<PRangeSelection*>(range)->getFirstRow() : -1;
}

MCommand* MTimeView::createRangeMoveCommand(GSelection* range, MRoot* root, double start, double end)
{
    return PRangeSelectionMoveCommand::createMove(root, range, start, end);
}

bool MTimeView::showsTransposedPitches() const
{
    return hasViewerFlag(kTransposedValues) || isGlobalDisplayTransposed();
}

int32 MTimeView::getDisplayTransposition(double seconds) const
{
    // The null context leaves the choice to `transposeAt`, which takes the one `getContextAt`
    // names.
    return const_cast<MTimeView*>(this)->transposeAt(seconds, nullptr);
}

// Hands out the range's times as they are stored, whereas `getSelectionRange` converts them to
// display time first. On false, `start` and `end` keep their old values.
bool MTimeView::getTimeViewRange(TTime& start, TTime& end) const
{
    GSelection* selection = const_cast<MTimeView*>(this)->getSelection();
    if (!selection || !selection->isA("PRangeSelection")) return false;
    auto* range = static_cast<PRangeSelection*>(selection);
    if (range->isEmpty()) return false;
    start = range->getStart();
    end = range->getEnd();
    return true;
}

// ---------------------------------------------------------------------------
// Contexts

bool MTimeView::setCurrentContext(MContext* context)
{
    // The unit decides first; when it refuses, the controllers are not told, so they keep naming
    // the old context.
    if (!MEditUnit::setCurrentContext(context)) return false;
    // The unit controller's popup and the window's context list follow, so
    // that every one of them names the same current part.
    auto* editContext =
        context && context->isA("MEditContext") ? static_cast<MEditContext*>(context) : nullptr;
    // Null and other kinds of context are accepted by the unit but have no place in the popup or
    // the window's list, so the work ends here with true.
    if (!editContext) return true;
    if (auto* unit = dynamic_cast<MEditUnitController*>(getUnitController()))
        unit->setCurrentContext(editContext);
    if (auto* editor = dynamic_cast<MTimeEditController*>(findTimeEditController()))
        if (editor->moveContextToFront(editContext) && editContext->getTrack()) editor->updateTrackLoop();
    return true;
}

MContext* MTimeView::contextOfEvent(MEvent* event) const
{
    // Passed outwards until a view has no time view around it, so that nested views find the same
    // context for an event.
    if (MTimeView* outer = enclosingTimeView()) return outer->contextOfEvent(event);
    return MEditUnit::contextOfEvent(event);
}

MContext* MTimeView::getContextAt(double)
{
    // Ignores the time: the first context stands for every position.
    return getFirstContext();
}

bool MTimeView::activateContext(MContext* context, bool scrollIntoView, bool updateNow)
{
    const std::vector<MContext*> contexts = contextList();
    // The pointer is compared with the view's own contexts before anything reads through it, so a
    // context of another view is refused.
    if (!context || std::find(contexts.begin(), contexts.end(), context) == contexts.end()) return false;
    // The first context counts as the active one; activating it again changes nothing and returns
    // false.
    if (context == getFirstContext()) return false;
    // Held in an optional so that it can be ended before the function does. It gathers the redraws
    // of the switch and the scrolling into one update.
    std::optional<UWindowUpdateLock> lock(std::in_place, static_cast<UView*>(this));
    const bool wasUpdating = lock->wasUpdating();
    setCurrentContext(context);
    PTimeEditController* controller = findTimeEditController();
    // With part borders shown, the frame view is redrawn as a whole, not just this view.
    if (hasViewerFlag(kPartBordersShown) && controller)
        if (UView* frame = controller->getFrameView()) frame->invalidate();
    invalidate();
    if (scrollIntoView && controller && getTimeScale()) scrollContextIntoView(*context, *controller);
    // The lock has to end before `updateNow`, which could not paint while updates are held back.
    // If updates were already held back on entry, painting is left to whoever did that.
    lock.reset();
    if (wasUpdating && updateNow)
        if (UWindow* window = getWindow()) window->updateNow(false);
    return true;
}

// Scrolls only when the context lies near or beyond an edge. With pixels 100 to 900 visible, it
// stays put while its start is at most 900 less `kScrollReach` and its end at least 100 plus
// `kScrollReach`.
void MTimeView::scrollContextIntoView(MContext& context, PTimeEditController& controller)
{
    PTimeScale* scale = getTimeScale();
    TTime start(scale->getDomain(), 0.0);
    // An edit context is placed by its origin, which can be found for that class alone; other
    // contexts give their plain start.
    if (context.isA("MEditContext"))
        getContextOrigin(static_cast<MEditContext*>(&context), start);
    else
        start.setTime(context.getStart());
    TTime end(scale->getDomain(), 0.0);
    end.setTime(context.getEnd());
    TTime visibleLeft(scale->getDomain(), 0.0);
    TTime visibleRight(scale->getDomain(), 0.0);
    int32 startX = 0, endX = 0, leftX = 0, rightX = 0;
    // The pixel values mean something only if all conversions succeed, so a single failure leaves
    // the visible range as it is.
    if (!controller.getVisibleRange(visibleLeft, visibleRight) || !scale->timeToPixel(start, startX) ||
        !scale->timeToPixel(end, endX) || !scale->timeToPixel(visibleLeft, leftX) ||
        !scale->timeToPixel(visibleRight, rightX))
        return;
    // Near an edge means less than the reach inside it (or beyond it).
    if (startX <= rightX - kScrollReach && endX >= leftX + kScrollReach) return;
    // Moves the context's start to the left edge and keeps the visible length, so the zoom stays
    // the same. Seeing 10 to 30 with a start at 50 leads to 50 to 70, both ends counted in the
    // domain of the left edge.
    const TTimeDomain domain = visibleLeft.domain;
    const double length = visibleRight.convertTo(domain) - visibleLeft.convertTo(domain);
    const double from = start.convertTo(domain);
    controller.setVisibleRange(TTime(domain, from), TTime(domain, from + length), true, false, 0);
}

void MTimeView::rootChanged()
{
    // Without a time scale there is nothing to place events on, so nothing is redrawn.
    if (!getTimeScale()) return;
    std::optional<UWindowUpdateLock> lock;
    // Only a sub view takes the lock and paints at once when it ends; otherwise the redraw waits
    // for the window's next update.
    if (isSubView()) lock.emplace(static_cast<UView*>(this));
    for (MContext* context : contextList())
    {
        // One context with changed content is enough: the whole visible rectangle is redrawn once,
        // and the loop stops.
        MDataNode* node = context->getContentNode();
        if (node && (node->getFlags() & MDataNode::kChangeContent) != 0)
        {
            URect visible;
            if (getVisibleRect(visible)) redrawRect(visible);
            break;
        }
    }
    if (lock)
    {
        // The window is chosen while the lock still exists, because `wasUpdating` belongs to it,
        // and is updated after the lock has ended.
        UWindow* window = lock->wasUpdating() ? getWindow() : nullptr;
        lock.reset();
        if (window) window->updateNow(false);
    }
}

int32 MTimeView::interpretOpen(GAction* action, bool queryOnly)
{
    // A sub view answers 0 without asking its edit unit, for queries and real actions alike.
    if (isSubView()) return 0;
    return MEditUnit::interpretOpen(action, queryOnly);
}

bool MTimeView::collectTracksOfType(const char* type, CmContainer& container)
{
    for (MContext* context : contextList())
    {
        MEvent* track = context->getTrack();
        // Compares the exact class name, so tracks of derived classes do not match as they would
        // with `isA`. A null type matches nothing.
        if (!track || !type || std::strcmp(track->className(), type) != 0) continue;
        // Several contexts can share a track, which is listed once.
        if (!container.contains(track)) container.add(track);
    }
    // Tells whether the container holds anything, so entries put there before the call also give
    // true.
    return container.count() != 0;
}

int16 MTimeView::transposeAt(double seconds, MContext* context)
{
    // No context means the one at the given time; with no owner event behind it there is nothing
    // to transpose, and the result is 0.
    if (!context) context = getContextAt(seconds);
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!owner) return 0;
    // A locked event keeps its own transposition, and the transpose context is not asked.
    if (owner->isTransposeLocked()) return static_cast<int16>(owner->getTranspose());
    Veltraxon::FUnknown* host = FHostClasses::getInstance(ITransposeContext::iid);
    void* found = nullptr;
    if (!host || host->queryInterface(ITransposeContext::iid, &found) != Veltraxon::kResultOk || !found)
        return 0;
    auto* service = static_cast<ITransposeContext*>(found);
    CmTArray<TransposePoint> points;
    int16 result = 0;
    // Asks for the transpositions in a short window from the position, for example 4.0 to 4.1
    // seconds, and takes the first point. The owner's transposition and root key go into the
    // question; with no point found the result stays 0.
    if (service->getTranspositions(TTimeDomain::secondsDomain, seconds, seconds + 0.1,
                                   static_cast<int16>(owner->getTranspose()),
                                   static_cast<int16>(owner->getRootKey()), points) &&
        points.count() > 0)
        result = points.at(0)->value;
    service->release();
    return result;
}

// While the modifier is held with the select tool, its mode hides the chosen option without
// changing it, so releasing the key brings the option back.
int32 MTimeView::selectToolMode()
{
    GTool* tool = getTool();
    if (tool && tool->isA("GSelectTool"))
        if (GEditModifiers* group = GEditModifierPool::find("Size Objects");
            group && group->isHeld("Time Stretch"))
            return 2;
    return selectToolOption;
}

// ---------------------------------------------------------------------------
// Selection span

bool MTimeView::getSelectionRange(GSelection* selection, double& start, double& end)
{
    // Null stands for the view's own selection, which is how `getPlayRange` calls this.
    if (!selection) selection = getSelection();
    if (!selection) return false;
    if (selection->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(selection);
        if (range->isEmpty()) return false;
        start = range->toDisplayTime(range->getStart()).seconds();
        end = range->toDisplayTime(range->getEnd()).seconds();
        return true;
    }
    // Requires exactly the object kind, unlike the bit test in `updateInfoView`, so a selection of
    // mixed kinds gives no range here.
    if (selection->getSelectionKind() != GSelection::kObjectSelection) return false;
    // Starting values that any event replaces: if none is counted, `last` stays below `first` and
    // the result is false. Events from 2 to 4 and from 3 to 7 give 2 to 7.
    double first = std::numeric_limits<double>::max();
    double last = 0.0;
    CmIterator* walk = selection->newSelectionIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
    {
        if (!object->isA("MEvent")) continue;
        auto* event = static_cast<MEvent*>(object);
        MContext* context = contextOfEvent(event);
        // An event that no context claims has no place in time here and is left out of the span.
        if (!context) continue;
        const double eventStart = context->getEventStart(event);
        // In step mode an event counts as a point at its start, so events from 2 to 4 and from 3
        // to 7 span just 2 to 3.
        const double eventEnd = hasViewerFlag(kStepMode) ? eventStart : context->getEventEnd(event);
        first = std::min(first, eventStart);
        last = std::max(last, eventEnd);
    }
    // The selection hands out a new iterator, which is owned here; deleting null is allowed if
    // there was none.
    delete walk;
    if (last < first) return false;
    start = first;
    end = last;
    return true;
}

bool MTimeView::getPlayRange(double& start, double& end)
{
    return getSelectionRange(nullptr, start, end);
}

double MTimeView::getSnapPosition(MContext& context, MEvent* event)
{
    // The offset is a length of the event, so its context has to convert it to seconds first. A
    // start at 2.0 with an offset worth 0.25 seconds gives 2.25.
    return context.getEventStart(event) + context.eventLengthToSeconds(event, event->getSnapOffset());
}

// Compares snap positions, not starts. An event at 1.0 with an offset of 1.5 lies at 2.5, so one
// at 2.0 without an offset comes first. A range selection answers with its start in display time.
bool MTimeView::getEarliestSelectedPosition(double& seconds)
{
    GSelection* selection = getSelection();
    if (!selection) return false;
    if (selection->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(selection);
        if (range->isEmpty()) return false;
        seconds = range->toDisplayTime(range->getStart()).seconds();
        return true;
    }
    bool found = false;
    CmIterator* walk = selection->newSelectionIterator();
    while (CmObject* object = walk ? walk->next() : nullptr)
    {
        if (!object->isA("MEvent")) continue;
        auto* event = static_cast<MEvent*>(object);
        MContext* context = contextOfEvent(event);
        if (!context) continue;
        const double position = getSnapPosition(*context, event);
        // `found` makes the first position count whatever `seconds` held on entry, so the caller
        // need not set it.
        if (!found || position < seconds) seconds = position;
        found = true;
    }
    delete walk;
    return found;
}

// Spans the events that own the view's contexts, not the events inside them and not the selection.
// Owners from 4 to 8 and from 6 to 12 seconds give 4 to 12.
bool MTimeView::getEventsTimeRange(TTime& start, TTime& end)
{
    bool found = false;
    double first = 0.0;
    double last = 0.0;
    for (MContext* context : contextList())
    {
        if (!context->isA("MEditContext")) continue;
        MEditContext* parent = static_cast<MEditContext*>(context)->getParent();
        MEvent* owner = context->getOwner();
        // An owner's times are known to the parent context, so a context lacking either one cannot
        // add to the span.
        if (!parent || !owner) continue;
        const double ownerStart = parent->getEventStart(owner);
        const double ownerEnd = parent->getEventEnd(owner);
        first = found ? std::min(first, ownerStart) : ownerStart;
        last = found ? std::max(last, ownerEnd) : ownerEnd;
        found = true;
    }
    // With no usable context the caller's times are left as they were.
    if (!found) return false;
    start.setTime(TTime(TTimeDomain::secondsDomain, first));
    end.setTime(TTime(TTimeDomain::secondsDomain, last));
    return true;
}
