// The event viewer: construction, the press, drags entering it, foreign
// drops, the selection it makes, the vertical range filter and the part
// borders in its own area and as tabs in the ruler above it.

#include "editors/viewer/meventviewer.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gdragfeedback.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/udragpack.h"
#include "gui/windows/uclipboard.h"
#include "midi/filters/mmidieventfilters.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"
#include "model/events/meventfilter.h"
#include "model/transfer/mtransfermatrix.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

namespace
{

// Accepts an event whose row (its vertical position moved by the offset,
// mirrored at the base when that is not negative) the range selection covers.
class MRangeSelVerticalFilter : public MEventFilter
{
public:
    bool accepts(MEvent* event) override
    {
        // Without a selection no event passes.
        if (!event || !selection) return false;
        int32 row = event->getVertical() + offset;
        // Turns a value into a row counted from the top: with a base of 127, value 60 is row 67.
        if (mirrorBase >= 0) row = mirrorBase - row;
        return selection->isRowSelected(row);
    }

    // Borrowed, not owned. These three fields are set together by installVerticalRangeFilter
    // before it hands the filter out.
    PRangeSelection* selection = nullptr;
    int32 mirrorBase = -1;
    int32 offset = 0;
};

// The two filters are the program's: made on first use, gone at exit.
MRangeSelVerticalFilter& verticalRangeFilter()
{
    // One instance serves all viewers, so installing it for another context or viewer changes what
    // an earlier user of it accepts.
    static MRangeSelVerticalFilter filter;
    return filter;
}

MEventMacroFilter& verticalMacroFilter()
{
    static MEventMacroFilter filter;
    return filter;
}

TTime viewerSeconds(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

} // namespace

MEventViewer::MEventViewer() = default;

MEventViewer::MEventViewer(const Veltraxon::Rect& frame, MContext* context) : MTimeView(frame, context)
{
    setViewerFlag(kViewerSelectionMade, true);
    setWantsFocus(true);
    setViewerFlag(kViewerConstructed, true);
}

MEventViewer::MEventViewer(const Veltraxon::Rect& frame, const CmContainer& contexts)
    : MTimeView(frame, contexts)
{
    setViewerFlag(kViewerSelectionMade, true);
    setWantsFocus(true);
    setViewerFlag(kViewerConstructed, true);
}

MEventViewer::~MEventViewer() = default;

// ---------------------------------------------------------------------------
// The value axis: none in the base

bool MEventViewer::valueAtY(const int32&, int32&)
{
    // False means there is no value at this y; callers then work with -1, the full height or no
    // vertical motion.
    return false;
}

// y is left untouched, so a caller has to give it a start value.
void MEventViewer::yOfValue(int32, int32&) {}

int32 MEventViewer::maxValue()
{
    // Negative stands for no upper limit, which callers test before they clamp.
    return -1;
}

bool MEventViewer::contextValueRange(MContext*, int32& low, int32& high)
{
    low = 0;
    high = 0;
    return false;
}

double MEventViewer::quantizeLength(double, double, int32)
{
    return -1.0;
}

bool MEventViewer::isVerticalLocked(MEvent*)
{
    // The event is ignored here: the option locks the whole viewer. Callers pass null to ask about
    // the viewer and an event to ask about that one, so an override can tell them apart.
    return hasOption(kVerticalLocked);
}

bool MEventViewer::isDistinctMove(MEvent*)
{
    return hasOption(kDistinctMoves);
}

int32 MEventViewer::shiftedValue(MEvent* event, MContext*, int32 steps)
{
    return event ? event->getVertical() + steps : steps;
}

MContext* MEventViewer::getContextAt(double seconds)
{
    // -1 leaves the row open, as for a press where no value is found.
    return findContextAt(nullptr, seconds, -1, true);
}

// ---------------------------------------------------------------------------
// The press

bool MEventViewer::onMouseDown(const Veltraxon::Point& where)
{
    // With several contexts, the one under the press is activated before the base sees the press,
    // so that the base already works with it. With a single context there is nothing to choose.
    if (countContexts() > 1)
    {
        MEvent* event = nullptr;
        MContext* context = nullptr;
        if (findEventAt(where, event, context) && event)
        {
            // An event decides by its own context; the first context is not activated again.
            if (context && context != getFirstContext()) activateContext(context, false, true);
        }
        else if (PTimeScale* scale = getTimeScale())
        {
            TTime time(scale->getDomain(), 0.0);
            if (pixelToTime(where.x, time))
            {
                int32 value = -1;
                // Set again because a failing valueAtY may have written to it. The context is then
                // looked up by time alone.
                if (!valueAtY(where.y, value)) value = -1;
                MContext* found = findContextAt(nullptr, time.seconds(), value, true);
                if (found && found != getFirstContext()) activateContext(found, false, true);
            }
        }
    }
    return MTimeView::onMouseDown(where);
}

// ---------------------------------------------------------------------------
// Selection and tools

double MEventViewer::getHoverTime(double seconds, int32 y, CmObject* manipulator, int32 flags)
{
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative times.
    if (!(seconds > 0.0)) return 0.0;
    TTime time(TTimeDomain::secondsDomain, seconds);
    // When nothing snaps the given time comes back unchanged, not the possibly altered one.
    return snapTime(time, y, manipulator, flags) ? time.seconds() : seconds;
}

GSelection* MEventViewer::createSelection()
{
    setViewerFlag(kViewerSelectionMade, true);
    GTool* current = getTool();
    // The tool decides the kind: one that can make range selections gets a range over time and
    // values, any other tool, or none, a selection of single events.
    if (current && (current->getSelectionKinds() & GSelection::kRangeSelection) != 0)
    {
        // A vertically locked viewer passes no value scale, as its rows cannot be told apart.
        auto* range = new PRangeSelection(this, isVerticalLocked(nullptr) ? nullptr : getValueScale());
        // Active at once: its events are the ones the range commands edit.
        range->setObjectMode(true);
        return range;
    }
    return new MEventSelection(this, this);
}

void MEventViewer::setTool(GTool* tool)
{
    // The base takes the tool first; the range tool's state is then extended by one bit, keeping
    // those already set.
    MTimeView::setTool(tool);
    if (tool && tool->isA("PRangeSelectTool") && !hasOption(kTimeRangeOnly))
    {
        auto* range = static_cast<PRangeSelectTool*>(tool);
        range->setToolState(range->getToolState() | PRangeSelectTool::kDragsContents);
    }
}

bool MEventViewer::removed(UView* parent)
{
    if (GSelection* selection = peekSelection())
    {
        // Notification is switched off before the selection is emptied, so that a view on its way
        // out does not announce the change.
        selection->setNotify(false);
        selection->removeAll();
    }
    return MTimeView::removed(parent);
}

bool MEventViewer::collectSelection(MEditCandidateList& candidates)
{
    GSelection* selection = getSelection();
    if (!selection) return false;
    // The list may already hold entries of the caller. The result tells whether this call added to
    // it: 3 before and 3 after is false.
    const int32 before = candidates.count();
    if (selection->isA("MEventSelection"))
    {
        std::vector<MEvent*> events;
        static_cast<MEventSelection*>(selection)->collectEvents(events);
        fillCandidates(events, candidates);
    }
    else
        collectCandidates(&candidates, *selection);
    return candidates.count() > before;
}

// An event selection gains or loses the event itself. A range selection can only grow over its
// span, so deselecting does nothing there.
void MEventViewer::selectEvent(MEvent* event, bool select)
{
    GSelection* selection = getSelection();
    if (!selection || !event) return;
    if (!selection->isA("PRangeSelection"))
    {
        if (select)
            selection->add(event);
        else
            selection->remove(event);
        return;
    }
    if (!select) return;
    // The span is in the context's global seconds, so an event without a context here cannot be
    // selected by range.
    MContext* context = contextOfEvent(event);
    if (!context) return;
    auto* range = static_cast<PRangeSelection*>(selection);
    const double start = context->getEventStart(event);
    const double end = context->getEventEnd(event);
    double rangeStart = 0.0, rangeEnd = 0.0;
    // The range grows to cover both spans: 2 to 4 s with an event from 3 to 6 s gives 2 to 6 s.
    // Whatever lies between them is then covered too.
    if (!range->isEmpty() && range->getRange(rangeStart, rangeEnd))
        range->setRange(viewerSeconds(std::min(start, rangeStart)), viewerSeconds(std::max(end, rangeEnd)));
    else
        range->setRange(viewerSeconds(start), viewerSeconds(end));
}

CmObject* MEventViewer::createTransferCopy(GSelection* selection)
{
    return buildTransferMatrix(selection, false, 0);
}

int32 MEventViewer::copySelection(GAction*, bool checkOnly)
{
    GSelection* selection = getSelection();
    if (!selection || selection->isEmpty()) return -1;
    // A check answers before anything is built, so it leaves the clipboard alone.
    if (checkOnly) return 1;
    // The clipboard is cleared only once a copy exists; when none can be built it keeps its
    // contents.
    if (MTransferMatrix* copy = buildTransferMatrix(selection, false, 0))
    {
        UClipboard* clipboard = UClipboard::getInstance();
        clipboard->clear();
        clipboard->add(copy);
        // Gives up the reference from building the copy, after the clipboard has been handed it.
        copy->release();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The vertical range filter

void MEventViewer::installVerticalRangeFilter(MEventFilter*& filter, MContext* context)
{
    // The filter parameter is the accessor's current one and stays as it was on each of these
    // early returns.
    if (isSubView() || isVerticalLocked(nullptr)) return;
    GSelection* selection = getSelection();
    if (!selection || !selection->isA("PRangeSelection")) return;
    // Rows count from the top. When values grow upward they have to be mirrored at the highest
    // one, so without a maximum no filter can be set up.
    const int32 mirror = hasOption(kValuesTopDown) ? -1 : maxValue();
    if (!hasOption(kValuesTopDown) && mirror < 0) return;
    int32 low = 0, high = 0;
    MRangeSelVerticalFilter& vertical = verticalRangeFilter();
    // Events store their value relative to their context: with low at 24, a vertical position of
    // 10 counts as value 34.
    vertical.offset = contextValueRange(context, low, high) ? low : 0;
    vertical.selection = static_cast<PRangeSelection*>(selection);
    vertical.mirrorBase = mirror;
    // A foreign filter is kept and combined with the vertical one. The two shared filters are
    // excluded because the macro would otherwise end up containing itself or the vertical filter
    // twice.
    if (filter && filter != &vertical && filter != &verticalMacroFilter())
    {
        MEventMacroFilter& macro = verticalMacroFilter();
        // The macro is shared, so filters from the previous installation have to go first.
        macro.getFilters().removeAll();
        macro.add(filter);
        macro.add(&vertical);
        filter = &macro;
        return;
    }
    filter = &vertical;
}

bool MEventViewer::collectObjectsInRange(PRangeSelection& range, CmContainer& out)
{
    double start = 0.0, end = 0.0;
    // Without a valid range nothing is added and the result is false.
    if (!range.getRange(start, end)) return false;
    const bool stepMode = hasViewerFlag(kStepMode);
    bool any = false;
    // A node that two contexts show (a shared copy) gives its events once.
    std::unordered_set<MEvent*> taken;
    for (MContext* context : contextList())
    {
        if (!isContextEditable(context)) continue;
        MAccessor* accessor = createAccessor(MAccessor::kRead, context);
        if (!accessor) continue;
        MEventFilter* filter = accessor->getFilter();
        // The vertical filter reads this viewer's own selection, so it is used only when the range
        // belongs to this viewer.
        if (range.getOwner() == this) installVerticalRangeFilter(filter, context);
        accessor->setFilter(filter);
        // The filter has to be in place before the iteration starts, or the first event could get
        // past it.
        accessor->first();
        while (MEvent* event = accessor->next())
        {
            const double eventStart = context->getEventStart(event);
            // Relies on the accessor giving events in order of their start: no later one can reach
            // back into the range.
            if (eventStart > end) break;
            if (!event->isEditable()) continue;
            // In step mode only the start counts, and the range includes its end. Otherwise any
            // overlap counts: for 2 to 4 s an event from 1 to 2.5 s is in, one ending at 2 or
            // starting at 4 is out.
            const bool inside =
                stepMode ? eventStart >= start : context->getEventEnd(event) > start && eventStart < end;
            // The insertion comes last in the condition, so that only events that passed the other
            // tests are remembered as taken.
            if (inside && !(stepMode && eventStart > end) && taken.insert(event).second)
            {
                out.add(event);
                any = true;
            }
        }
        accessor->release();
    }
    return any;
}

// ---------------------------------------------------------------------------
// Drags and drops

bool MEventViewer::onDragEnter(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    PTimeSnapper* snapper = getSnapper();
    // An offset left from an earlier drag would shift this one; prepareEdgeSnap below can set it
    // up again for the dragged event.
    if (snapper) snapper->clearOffset();
    GDragFeedback* feedback = nullptr;
    if (pack->isSource(this))
    {
        GSelection* selection = peekSelection();
        // The viewer's own drag gets a feedback from here only for an event selection; without a
        // selection, or with a range, the base handles it.
        if (!selection) return MTimeView::onDragEnter(where, pack);
        if (selection->isA("PRangeSelection")) return MTimeView::onDragEnter(where, pack);
        CmObject* dragged = pack->getRefObject();
        if (dragged && dragged->isA("MEvent"))
            prepareEdgeSnap(static_cast<MEvent*>(dragged), where.y, nullptr, 0);
        auto* eventSnapper = snapper && snapper->isA("PSnapper") ? static_cast<PSnapper*>(snapper) : nullptr;
        // Tested before the event limit: the shuffle mark is a single bar however many events are
        // selected, while the move feedback draws a copy of each.
        if (eventSnapper && eventSnapper->getMode() == PSnapper::kShuffle)
            feedback = createDragFeedback(kShuffleFeedback, pack);
        else if (selection->count() > kMaxMoveFeedbackEvents || hasOption(kNoMoveFeedback))
            return MTimeView::onDragEnter(where, pack);
        else
            feedback = createDragFeedback(kMoveFeedback, pack);
    }
    else
        feedback = createDragFeedback(kInsertFeedback, pack);
    if (!feedback) return MTimeView::onDragEnter(where, pack);
    if (showsCrossHairWhileDragging())
        feedback->setFlags(feedback->getFlags() | GDragFeedback::kShowCrossHair);
    if (GEditController* editor = getEditController()) editor->manipulationChanged(true);
    pack->setFeedback(feedback);
    return true;
}

// Puts y on a row. For the viewer's own events the pointer gives a motion in rows from the start
// of the drag, limited so that the dragged bounds stay on the axis; for other drags the row under
// the pointer is taken directly.
void MEventViewer::snapY(int32& y, UDragPack* pack)
{
    int32 value = 0;
    if (pack && pack->isSource(this) && !isVerticalLocked(nullptr))
    {
        const URect& bounds = pack->getDragRect();
        const int32 startY = hasViewerFlag(kDragFromBoundsTop) ? bounds.top : pack->getStartPoint().y;
        // With vertical motion held y goes back to the start, whatever row the pointer is over.
        if (pack->getFlags() & UDragPack::kHoldVertical)
        {
            y = startY;
            return;
        }
        GSelection* selection = peekSelection();
        if (selection && selection->isA("PRangeSelection"))
        {
            if (valueAtY(y, value)) yOfValue(value, y);
            return;
        }
        int32 startValue = 0, top = 0, bottom = 0;
        if (!valueAtY(y, value) || !valueAtY(startY, startValue)) return;
        int32 delta = value - startValue;
        // The bounds' top row carries the highest value while values grow upward.
        const int32 boundsTop = bounds.top, boundsBottom = bounds.bottom - 1;
        if (valueAtY(boundsTop, top) && valueAtY(boundsBottom, bottom))
        {
            // Sorting the two values makes the limits work for both axis directions. With values 3
            // to 10 in the bounds, a delta of -5 becomes -3; with a maximum of 127 and a high of
            // 125, a delta of 4 becomes 2.
            const int32 low = std::min(top, bottom), high = std::max(top, bottom);
            if (low + delta < 0) delta = -low;
            if (maxValue() >= 0 && high + delta > maxValue()) delta = maxValue() - high;
        }
        // The limited motion is applied to the starting value, not the pointer's, so y stops at
        // the limit while the pointer goes on.
        yOfValue(startValue + delta, y);
        return;
    }
    if (valueAtY(y, value))
        yOfValue(value, y);
    else
        y = 0;
}

int32 MEventViewer::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    // The base has the first say. Only a drop from elsewhere that it did not handle is inserted
    // here; a result of 2 reports a change, 0 none.
    const int32 handled = MTimeView::onDrop(where, pack);
    if (handled > 0 || !pack || pack->isSource(this)) return handled;
    expandDraggedSelection(pack);
    MTransferMatrix* matrix = nullptr;
    // The first transfer matrix in the pack wins, and the other items are then left out.
    for (int32 i = 0, n = pack->count(); i < n && !matrix; ++i)
        if (CmObject* item = pack->at(i); item && item->isA("MTransferMatrix"))
            matrix = static_cast<MTransferMatrix*>(item);

    const bool shift = (UController::instance().getModifiers() & 1) != 0;
    if (shift)
    {
        // Shift applies one object to the event under the point.
        if (matrix || pack->count() != 1) return 0;
        MEvent* event = nullptr;
        MContext* context = nullptr;
        if (!findEventAt(where, event, context) || !event || !context) return 0;
        CmObject* object = pack->at(0);
        MEditMethods* methods = context->getEditMethods();
        // The edit methods are asked first, so an object they refuse never reaches the event.
        if (!object || !methods || !methods->canAccept(object, context)) return 0;
        return methods->dropOnEvent(context, event, object) ? 2 : 0;
    }

    // Set only for a matrix built here, which this method has to release; one found in the pack
    // belongs to the drag and is not released.
    MTransferMatrix* local = nullptr;
    if (!matrix)
    {
        local = new MTransferMatrix;
        int32 entries = 0;
        for (int32 i = 0, n = pack->count(); i < n; ++i)
            if (CmObject* item = pack->at(i))
            {
                local->addTransferEvent(new MTransferEvent(item));
                ++entries;
            }
        // A pack without usable objects ends before the selection is touched or a command is made.
        if (entries == 0)
        {
            local->release();
            return 0;
        }
        matrix = local;
    }
    PTimeScale* scale = getTimeScale();
    TTime time(scale ? scale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    // Without a time scale the time stays at 0 seconds before snapping.
    if (scale) pixelToTime(where.x, time);
    snapTime(time, where.y, nullptr, 0);
    const double seconds = time.seconds();
    int32 value = -1;
    if (!isVerticalLocked(nullptr))
    {
        if (!valueAtY(where.y, value)) value = -1;
        // The pointer shows the sounding pitch, while the event stores it without the
        // transposition: 60 shown under a transposition of 2 is pasted as 58.
        if (value >= 0 && showsTransposedPitches()) value -= transposeAt(seconds, getFirstContext());
    }
    if (GSelection* selection = getSelection();
        selection && selection->isA("MEventSelection") && !selection->isEmpty())
    {
        // The change is announced while the old selection is still whole, then it is emptied. This
        // happens before the paste, so the old events are not left selected beside the new ones.
        selectionWillChange(selection);
        selection->removeAll();
    }
    auto* macro = new MMacroCommand;
    int32 result = 0;
    // The paste gathers its commands in the macro, which runs as one undoable step and only if the
    // paste succeeded.
    if (pasteTransfer(matrix, seconds, macro, value, kPasteAlignSnapPoint, 0, nullptr, nullptr))
    {
        MMacroCommand::executeIfNotEmpty(macro, u"Insert", getFirstRoot());
        result = 2;
    }
    // Released on both paths, whether or not the macro was executed.
    macro->release();
    if (local) local->release();
    return result;
}

// ---------------------------------------------------------------------------
// Part borders

bool MEventViewer::getPartBorders(int32& left, int32& right)
{
    auto* context = static_cast<MEditContext*>(getFirstContext());
    if (!hasViewerFlag(kPartBordersShown) || !context) return false;
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    TTime origin(scale->getDomain(), 0.0);
    getContextOrigin(context, origin);
    // The context keeps its span as project times.
    const TTime end = context->getEnd();
    // Both borders have to convert. On false left may already be written while right is not, so
    // callers must check the result before using either.
    return timeToPixel(origin, left) && timeToPixel(end, right);
}

bool MEventViewer::getContextBounds(MContext* context, URect& bounds)
{
    if (!context) return false;
    bounds = URect(0, 0, getWidth(), getHeight());
    int32 low = 0, high = 0;
    if (contextValueRange(context, low, high))
    {
        int32 top = bounds.top, bottom = bounds.bottom;
        yOfValue(low, top);
        yOfValue(high + 1, bottom);
        bounds.top = std::min(top, bottom);
        bounds.bottom = std::max(top, bottom);
    }
    PTimeScale* scale = getTimeScale();
    // Without a time scale the bounds keep the full width, and that still counts as an answer.
    if (!scale) return true;
    TTime origin(scale->getDomain(), 0.0);
    getContextOrigin(static_cast<MEditContext*>(context), origin);
    // The context keeps its span as project times.
    const TTime end = context->getEnd();
    timeToPixel(origin, bounds.left);
    timeToPixel(end, bounds.right);
    return true;
}

void MEventViewer::drawOverlay(UDrawPort& port, const Veltraxon::Rect& rect)
{
    int32 left = 0, right = 0;
    if (getPartBorders(left, right))
    {
        port.setPen(UPen(20));
        // Borders outside the area being drawn are skipped; its right edge is exclusive.
        for (int32 x : {left, right})
            if (x >= rect.left && x < rect.right)
            {
                port.moveTo(Veltraxon::Point(x, rect.top));
                port.lineTo(Veltraxon::Point(x, rect.bottom - 1));
            }
    }
    // The base draws last, so its overlay lies above the border lines.
    MTimeView::drawOverlay(port, rect);
}

void MEventViewer::drawGridLayers(UDrawPort& port, const Veltraxon::Rect& rect)
{
    // The underlay covers the whole area, while the grid is limited to the part when its borders
    // are known.
    drawUnderlay(port, rect);
    int32 left = 0, right = 0;
    if (!getPartBorders(left, right))
    {
        drawGrid(port, rect);
        return;
    }
    // For an area from 0 to 800 and a part from 100 to 500 the grid is drawn from 100 to 500. An
    // area beside the part gives a right edge not beyond the left one, and the grid is left out.
    Veltraxon::Rect inside(std::max(rect.left, left), rect.top, std::min(rect.right, right), rect.bottom);
    if (inside.right > inside.left) drawGrid(port, inside);
}

// Drawing, cursor and press all take their tabs from here, so the places that react are the ones
// that are drawn.
bool MEventViewer::computeScaleTabs(UView* scale, URect& leftTab, URect& rightTab)
{
    int32 left = 0, right = 0;
    MContext* context = getFirstContext();
    if (!scale || !context || !getPartBorders(left, right)) return false;
    const UScheme* scheme = UScheme::getDefault();
    if (!scheme) return false;
    const UFont& font = scheme->getFont(2);
    MEvent* owner = context->getOwner();
    const char16* name = owner ? owner->getName() : nullptr;
    const std::u16string text = name && *name ? std::u16string(name) : std::u16string(u"Event");
    // This port only measures the label, in the same scheme font that drawScaleHook draws it with.
    UDrawPort port(scale);
    port.setFont(font);
    const int32 width = port.getStringWidth(text.c_str()) + 8;
    // Both views are in one window: the border x goes through global coordinates.
    Veltraxon::Point leftPoint(left, 0), rightPoint(right, 0);
    localToGlobal(leftPoint);
    localToGlobal(rightPoint);
    scale->globalToLocal(leftPoint);
    scale->globalToLocal(rightPoint);
    const int32 bottom = scale->getHeight() + 1;
    // A ruler 20 high with a font size of 10 gives a tab from 8 to 21.
    const int32 top = bottom - font.getSize() - 3;
    leftTab = URect(leftPoint.x, top, leftPoint.x + width, bottom);
    // The tabs point inward. With borders at 100 and 500 and a width of 60, the left one spans 100
    // to 160 and the right one 441 to 501, so that it includes the border's own pixel.
    rightTab = URect(rightPoint.x - width + 1, top, rightPoint.x + 1, bottom);
    return true;
}

void MEventViewer::drawScaleHook(UDrawPort& port, UView* scale)
{
    URect tabs[2];
    if (!computeScaleTabs(scale, tabs[0], tabs[1])) return;
    const UScheme* scheme = UScheme::getDefault();
    auto* ruler = scale->isA("PTimeScaleView") ? static_cast<PTimeScaleView*>(scale) : nullptr;
    const UColor text = ruler ? ruler->getForegroundColour() : UColor(0);
    MContext* context = getFirstContext();
    MEvent* owner = context ? context->getOwner() : nullptr;
    const char16* name = owner ? owner->getName() : nullptr;
    // Has to be the same text that computeScaleTabs measured, including the fallback, or it would
    // not fit the tab.
    const std::u16string label = name && *name ? std::u16string(name) : std::u16string(u"Event");
    for (const URect& tab : tabs)
    {
        port.setPen(UPen(text));
        port.drawRect(tab);
        // One pixel smaller on each side, so that the fill leaves the frame just drawn visible.
        URect inner(tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom - 1);
        if (UBrush* brush = scale->getBackgroundBrush()) port.setBrush(*brush);
        port.fillRect(inner);
        if (scheme)
        {
            // A copy, because the text colour is set on it and the scheme's font must stay as it
            // is.
            UFont font = scheme->getFont(2);
            font.setColor(text);
            port.setFont(font);
        }
        port.drawString(label.c_str(), tab, 0, 0);
    }
}

bool MEventViewer::scaleHookSetCursor(UView* scale, const Veltraxon::Point& where)
{
    URect leftTab, rightTab;
    if (!computeScaleTabs(scale, leftTab, rightTab)) return false;
    // False leaves the cursor to the ruler itself.
    if (!leftTab.pointInside(where) && !rightTab.pointInside(where)) return false;
    UController::instance().setCursor(UCursor::getCursor(4), scale);
    return true;
}

bool MEventViewer::scaleHookMouseDown(UView* scale, const Veltraxon::Point& where)
{
    URect leftTab, rightTab;
    if (!computeScaleTabs(scale, leftTab, rightTab)) return false;
    // The left tab is tested first, so where the tabs of a short part overlap the start edge is
    // dragged.
    const bool startEdge = leftTab.pointInside(where);
    if (!startEdge && !rightTab.pointInside(where)) return false;
    MContext* current = getFirstContext();
    auto* context = current && current->isA("MEditContext") ? static_cast<MEditContext*>(current) : nullptr;
    MEditContext* parent = context ? context->getParent() : nullptr;
    MEvent* part = context ? context->getOwner() : nullptr;
    // A press on a tab counts as handled even when there is no part that could be sized.
    if (!parent || !part || !scale->isA("GViewer")) return true;

    // The part between its borders, in the ruler; its edge follows the
    // pointer on the event loop until the release.
    const URect span(leftTab.left, leftTab.top, rightTab.right - 1, leftTab.bottom);
    GSizeManipulator drag(static_cast<GViewer*>(scale), where,
                          (startEdge ? GSizeManipulator::kLeft : GSizeManipulator::kRight) |
                              GSizeManipulator::kNoSnapping,
                          span, URect(), part);
    // Tracking that ends without a result changes nothing, but the press is still used up.
    if (!drag.track()) return true;
    URect moved;
    drag.getNewRect(moved);
    // The band's edge is the pointer; the part's edge keeps its distance
    // from the point grabbed.
    const int32 shift = (startEdge ? moved.left : moved.right) - where.x;
    int32 left = 0, right = 0;
    PTimeScale* timeScale = getTimeScale();
    // No motion means no command, so a plain click on a tab leaves no undo step.
    if (shift == 0 || !timeScale || !getPartBorders(left, right)) return true;
    TTime at(timeScale->getDomain(), 0.0);
    // The shift is a distance, so it can be taken in the ruler's coordinates and added to a border
    // in the viewer's. Grabbed at 103 and released at 143, it moves a border from 100 to 140.
    pixelToTime((startEdge ? left : right) + shift, at);
    double seconds = snapSeconds(at.seconds(), 0, nullptr, 0);
    double lowStart = 0.0, highStart = 0.0, lowEnd = 0.0, highEnd = 0.0;
    // Limits are applied after snapping, so a grid position cannot push the edge past them. The
    // inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires: limits 2 and 1 both become 2.
    if (part->getSizeLimits(parent, 0, lowStart, highStart, lowEnd, highEnd))
        seconds = startEdge ? std::clamp(seconds, lowStart, std::max(lowStart, highStart))
                            : std::clamp(seconds, lowEnd, std::max(lowEnd, highEnd));
    MCommandPreparer preparer(getFirstRoot(), nullptr, false);
    // The part's edges are stored in its parent's time, so the global seconds are converted there
    // first.
    const double local = parent->toLocalTime(seconds);
    if (startEdge)
        preparer.prepareSizeStart(part, parent, local);
    else
        preparer.prepareSizeEnd(part, parent, local, nullptr);
    preparer.commit(UTranslator::global()->translate(u"Size Part"));
    return true;
}
