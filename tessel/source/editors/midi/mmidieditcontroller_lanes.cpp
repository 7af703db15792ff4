// The controller lanes of MMidiEditController: stacked under the note area's
// scroll view in the editor's content view, each lane in a scroll view of its
// own with a splitter above it and its selector in the column to its left.

#include "editors/midi/mmidieditcontroller.h"

#include "base/containers/cmbitset.h"
#include "base/notify/fdependencies.h"
#include "editors/midi/pcontrollerlanememory.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/layout/useparatorview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Veltraxon;

namespace
{

// Lane splitters push the ones above them, so a lane added or removed at the
// bottom moves every lane and only the note area changes size.
constexpr int32 kLaneSplitterStyle = USeparatorView::kHorizontal | USeparatorView::kLive | USeparatorView::kChained;
// Half a splitter belongs to each pane it separates.
constexpr int32 kSplitterShare = 2;
// A pane ending this close to the content's bottom is the bottom pane.
constexpr int32 kBottomSlack = 9;

// Locks the window's redraw for a layout change, unless it already was, and
// shows the result once when it ends.
class RedrawLock
{
public:
    // A null view gives a null window, and the lock then does nothing from start to end.
    explicit RedrawLock(UView* view) : window(view ? view->getWindow() : nullptr)
    {
        // Locks nest. Only the outermost one finds the window unlocked and sets `locked`, so
        // applyLaneSetup() can call removeLane() and insertLanes(), which take locks of their own,
        // and still draw once at its end.
        if (window && !window->isUpdateLocked())
        {
            window->setUpdateLocked(true);
            locked = true;
        }
    }
    ~RedrawLock()
    {
        if (!locked) return;
        // Pending dependency updates are delivered while the window is still locked, so that what
        // they change is part of the one redraw below.
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
        window->setUpdateLocked(false);
        window->drawNow(true);
    }
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    UWindow* window;
    bool locked = false;
};

// The search starts at the parent, so a scroll view passed in is not its own answer. Null when
// nothing encloses the view.
UScrollView* enclosingScrollView(UView* view)
{
    for (UView* parent = view ? view->getParent() : nullptr; parent; parent = parent->getParent())
        if (parent->isA("UScrollView")) return static_cast<UScrollView*>(parent);
    return nullptr;
}

// True for a splitter between panes lying one above the other. The separator beside the key column
// splits left from right and is not counted.
bool isStacked(UView* view)
{
    return view && view->isA("USeparatorView") && static_cast<USeparatorView*>(view)->isHorizontal();
}

// The separator splitting left and right whose right side begins with `pane`.
USeparatorView* findSideSeparator(UView* content, UView* pane)
{
    // Only the first view of the right-hand group is compared. createLane() appends to that group,
    // so the note area stays at index 0 and is still found once lanes exist.
    for (UView* child : content->subViews())
        if (child->isA("USeparatorView"))
            if (auto* separator = static_cast<USeparatorView*>(child);
                !separator->isHorizontal() && separator->getAfterView(0) == pane)
                return separator;
    return nullptr;
}

USeparatorView* findLowestStacked(UView* content)
{
    USeparatorView* lowest = nullptr;
    for (UView* child : content->subViews())
        if (isStacked(child) && (!lowest || child->getFrameRect().top > lowest->getFrameRect().top))
            lowest = static_cast<USeparatorView*>(child);
    return lowest;
}

// The scroll view over a time view that reaches the content's bottom.
UScrollView* findBottomPane(UView* content)
{
    // Child frames are measured in the content view's own coordinates, so its height is the bottom
    // edge to compare with. With a height of 600, a pane ending at 591 counts as reaching the
    // bottom and one ending at 590 does not.
    const int32 bottom = content->getFrameRect().getHeight();
    UScrollView* found = nullptr;
    for (UView* child : content->subViews())
    {
        if (!child->isA("UScrollView")) continue;
        auto* scroll = static_cast<UScrollView*>(child);
        UView* shown = scroll->getContentView();
        if (!shown || !shown->isA("PTimeView")) continue;
        if (scroll->getFrameRect().bottom < bottom - kBottomSlack) continue;
        if (!found || scroll->getFrameRect().bottom > found->getFrameRect().bottom) found = scroll;
    }
    return found;
}

// The separator joining `pane` to the one above it (`below` false) or to the
// one below it.
USeparatorView* findStackedAround(UView* content, UView* pane, bool below)
{
    // A separator's groups begin with the two panes it was built from, so index 0 identifies it:
    // the separator below a pane has that pane first in its before group, the one above has it
    // first in its after group. Views added later, such as selectors, never match here.
    for (UView* child : content->subViews())
        if (isStacked(child))
        {
            auto* separator = static_cast<USeparatorView*>(child);
            if ((below ? separator->getBeforeView(0) : separator->getAfterView(0)) == pane) return separator;
        }
    return nullptr;
}

PMidiControllerSelectView* findSelector(UView* content, PMidiControllerView* lane)
{
    for (UView* child : content->subViews())
        if (child->isA("PMidiControllerSelectView"))
            if (auto* selector = static_cast<PMidiControllerSelectView*>(child); selector->getLane() == lane)
                return selector;
    return nullptr;
}

// The top edge stays, and a negative delta shrinks the view. Null is accepted because the
// selector, the key column and the side separator may be absent.
void growBottom(UView* view, int32 delta)
{
    if (!view) return;
    URect frame(view->getFrameRect());
    frame.bottom += delta;
    view->setFrameRect(frame, true);
}

// Each lane lies in a scroll view of its own, so their frames cannot be compared directly; window
// coordinates give them a common origin.
int32 windowTop(UView* view)
{
    Point origin(0, 0);
    view->toWindowCoords(origin);
    return origin.y;
}

// The target is emptied first, so the two set-ups must be different objects.
void copyLanes(const PControllerLaneSetup& from, PControllerLaneSetup& to)
{
    to.clear();
    for (int32 i = 0; i < from.countLanes(); ++i)
    {
        int32 height = 0;
        int16 kind = 0;
        int16 controller = 0;
        from.getLane(i, height, kind, controller);
        to.addLane(height, kind, controller);
    }
}

// A lane a stored set-up asks for, made one the layout can show: unknown
// contents become a velocity lane.
void saneLane(int32& height, int16& kind, int16& number)
{
    // Heights are clamped to 8..4096, so 3 becomes 8 and 5000 becomes 4096. Kind and number are
    // judged together: controller 130 turns the whole lane into velocity with number 0, it is not
    // cut to 127. The kind test relies on velocity being the lowest kind and the controller lane
    // the highest.
    height = std::clamp(height, MMidiEditController::kMinLaneHeight, MMidiEditController::kMaxLaneHeight);
    if (kind < PMidiControllerView::kVelocityLane || kind > PMidiControllerView::kControllerLane || number < 0 ||
        number > 127)
    {
        kind = PMidiControllerView::kVelocityLane;
        number = 0;
    }
}

// A node's attribute, its kept ones (code-made and control nodes) included.
bool boolAttribute(FViewNode* node, const char* key, bool fallback)
{
    // The fallback applies only to a missing attribute. One that is present but holds neither a 1
    // nor "yes" or "true" in any case is false, whatever the fallback says.
    const char* text = node->getAttribute(key);
    if (!text) return fallback;
    return std::strchr(text, '1') || strcasestr(text, "yes") || strcasestr(text, "true");
}

// The object stays with the event and no reference is added for the caller. Something of another
// class under the same ID is treated as no set-up.
PControllerLaneSetup* storedSetup(MEvent* event)
{
    if (!event) return nullptr;
    CmObject* object = static_cast<MEvent::IDList*>(event)->getObject(MMidiEditController::kLaneSetupId);
    return object && object->isA("PControllerLaneSetup") ? static_cast<PControllerLaneSetup*>(object) : nullptr;
}

} // namespace

MEvent* MMidiEditController::commonTrackEvent() const
{
    // A context without a track counts as mixed, just like a second track. Contexts on tracks A,
    // A, B stop at the third and answer null, and so does an empty selection, because `common` is
    // never set.
    MEvent* common = nullptr;
    CmIterator* iterator = getContexts().newIterator();
    bool mixed = false;
    while (!iterator->done() && !mixed)
        if (CmObject* object = iterator->next(); object && object->isA("MContext"))
        {
            MEvent* track = static_cast<MContext*>(object)->getTrack();
            if (!track || (common && track != common)) mixed = true;
            common = track;
        }
    delete iterator;
    return mixed ? nullptr : common;
}

PControllerLaneSetup* MMidiEditController::captureLaneSetup()
{
    if (!viewer) return nullptr;
    // Top to bottom; lanes at one height keep the viewer's order.
    std::vector<PMidiControllerView*> lanes;
    // The viewer may hold lanes of other classes; those that are not controller views are left out
    // of the set-up.
    for (IMidiViewerLane* entry : viewer->getLanes())
        if (auto* lane = dynamic_cast<PMidiControllerView*>(entry)) lanes.push_back(lane);
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](PMidiControllerView* a, PMidiControllerView* b) { return windowTop(a) < windowTop(b); });
    // The caller receives this reference and has to release it or hand it on.
    auto* setup = new PControllerLaneSetup;
    for (PMidiControllerView* lane : lanes)
    {
        int32 height = lane->getFrameRect().getHeight();
        if (UScrollView* scroll = enclosingScrollView(lane))
        {
            // Gives back the height of the strip the lane was cut from, not that of the visible
            // pane. A strip of 80 shows 78 as the bottom lane, which lost half a splitter above,
            // and 76 with another lane below it, which lost two halves. Both are stored as 80, so
            // a captured set-up can be compared with the one it was built from.
            height = scroll->getFrameRect().getHeight() + kSplitterShare;
            // A lane with another below gave half of that splitter as well.
            if (UView* holder = scroll->getParent();
                holder && holder->getFrameRect().getHeight() - scroll->getFrameRect().bottom > 10)
                height += kSplitterShare;
        }
        setup->addLane(height, static_cast<int16>(lane->getLaneKind()), static_cast<int16>(lane->getLaneNumber()));
    }
    return setup;
}

void MMidiEditController::applyLaneSetup(PControllerLaneSetup& setup)
{
    if (!viewer || isFixedLaneLayout()) return;
    // Comparing first keeps an unchanged layout from being torn down and rebuilt. The captured
    // object serves the comparison alone and is released before anything else happens.
    PControllerLaneSetup* current = captureLaneSetup();
    const bool same = current && current->isEqual(&setup);
    if (current) current->releaseRef();
    if (same) return;
    RedrawLock lock(viewer);
    // The lanes are collected before any is removed, because removeLane() takes them out of the
    // viewer's list that this loop walks.
    std::vector<PMidiControllerView*> lanes;
    for (IMidiViewerLane* entry : viewer->getLanes())
        if (auto* lane = dynamic_cast<PMidiControllerView*>(entry)) lanes.push_back(lane);
    for (PMidiControllerView* lane : lanes)
        removeLane(lane);
    // An empty set-up adds nothing here, so applying one leaves the note area alone.
    insertLanes(&setup);
}

void MMidiEditController::insertLanes(PControllerLaneSetup* setup)
{
    // A null set-up and an empty one differ: null asks for one new lane, empty for none.
    if (!viewer || isFixedLaneLayout() || (setup && setup->countLanes() == 0)) return;
    UScrollView* notes = viewerScrollView();
    UView* content = notes ? notes->getParent() : nullptr;
    if (!content) return;
    RedrawLock lock(viewer);
    const int32 noteHeight = notes->getFrameRect().getHeight();
    // A single new lane takes a quarter of the note area but at least 52: a note area of 400 gives
    // 100, one of 160 would give 40 and gets 52.
    int32 room = std::max(noteHeight / 4, kMinLaneRoom);
    const int32 count = setup ? std::min(setup->countLanes(), kMaxLanes) : 1;
    if (setup)
    {
        int64 total = 0;
        for (int32 i = 0; i < count; ++i)
        {
            int32 height = 0;
            int16 kind = 0;
            int16 number = 0;
            setup->getLane(i, height, kind, number);
            saneLane(height, kind, number);
            total += height;
        }
        // When the lanes would leave the notes 50 or less, the room is shared as if the notes were
        // one more lane. Two lanes of 150 under a note area of 300 ask for 300, which is not below
        // 250, so the room becomes 300 / 3 * 2 = 200 and the notes keep 100.
        room = total >= noteHeight - kMinLanePane ? (noteHeight / (count + 1)) * count : static_cast<int32>(total);
    }
    USeparatorView* side = findSideSeparator(content, notes);
    USeparatorView* lowest = findLowestStacked(content);
    UScrollView* bottom = findBottomPane(content);
    if (!bottom) bottom = notes;
    UView* keyColumn = nullptr;
    if (auto* keys = dynamic_cast<PKeyEditViewer*>(viewer)) keyColumn = keys->getPianoKeyColumn();

    // Moving the lowest splitter up pushes the chained ones above it, so the note area pays for
    // the room. The pane below that splitter becomes taller by the same amount and gets its old
    // height back when its bottom is raised next. A bottom lane at 500..600 with a room of 100
    // goes to 400..600 and then to 400..500.
    if (lowest) lowest->moveBy(-room, false);
    growBottom(bottom, -room);
    if (PMidiControllerView* above = dynamic_cast<PMidiControllerView*>(bottom->getContentView()))
        if (PMidiControllerSelectView* selector = findSelector(content, above)) growBottom(selector, -room);
    const bool firstBelowNotes = bottom == notes;
    // Without lanes the key column and the side separator reach as far down as the notes, so they
    // have to be shortened with them. The key column also gives up half a splitter.
    if (firstBelowNotes)
    {
        growBottom(keyColumn, -(room + kSplitterShare));
        growBottom(side, -room);
    }

    // The lanes are hung one under the other from the new lower edge of the bottom pane. With
    // notes at 0..400 and two lanes of 80, the notes now end at 240 and the lanes get 240..320 and
    // 320..400. The strips touch; the splitters take their space from the panes on both sides.
    URect place(bottom->getFrameRect());
    UView* paneAbove = bottom;
    for (int32 i = 0; i < count; ++i)
    {
        int32 height = room;
        int16 kind = 0;
        int16 number = 0;
        if (setup)
        {
            setup->getLane(i, height, kind, number);
            saneLane(height, kind, number);
        }
        const URect rect(place.left, place.bottom, place.right, place.bottom + height);
        paneAbove = createLane(rect, content, side, paneAbove, firstBelowNotes && i == 0, keyColumn, kind, number);
        // The next lane would need this one as the pane above it, so a failure ends the loop and
        // keeps the lanes made so far.
        if (!paneAbove) break;
        place = rect;
    }
}

UScrollView* MMidiEditController::createLane(const Rect& rect, UView* content, UView* sideSeparator,
                                             UView* paneAbove, bool firstBelowNotes, UView* keyColumn, int16 kind,
                                             int16 number)
{
    auto* controller = dynamic_cast<PTimeEditController*>(getController());
    if (!controller || !viewer) return nullptr;
    auto* lane = new PMidiControllerView(viewer);
    lane->setFrameRect(URect(0, 0, rect.right - rect.left, rect.bottom - rect.top), false);
    // Adding a lane must not move the horizontal position.
    UValue* horizontal = controller->findValue("horizontalScroll");
    // Read before embedding and written back once the scroll view and the lane have their final
    // frames.
    const int32 position = horizontal ? horizontal->getValue() : 0;
    // The scroll view takes the lane over.
    UScrollView* scroll = controller->embedTimeView(this, content, lane, rect, 1);
    if (!scroll)
    {
        lane->releaseRef();
        return nullptr;
    }
    // The lane is as high as its pane, and a set-up taller than the room
    // keeps its heights.
    scroll->setStyle(scroll->getStyle() | UScrollView::kContentFollowsHeight);
    scroll->setFrameRect(URect(rect), false);
    // The client height leaves out what the scroll view uses for itself, so the lane fills exactly
    // the visible part.
    lane->setFrameRect(URect(0, 0, lane->getFrameRect().getWidth(), scroll->getClientRect().getHeight()), false);
    if (horizontal) horizontal->setValue(position);
    lane->setAttachment(UView::kAttachTop | UView::kAttachBottom);

    auto* side = dynamic_cast<USeparatorView*>(sideSeparator);
    // The selector's column runs from the content's left edge to the lane, less the side
    // separator's thickness when there is one.
    URect column(0, rect.top, rect.left - (side ? USeparatorView::getDefaultThickness() : 0), rect.bottom);
    // The lane was made without contents; kind and number are passed on through its selector.
    auto* selector = new PMidiControllerSelectView(column, lane, kind, number, nullptr, false);
    content->addView(selector);

    // The two panes passed here become index 0 of their groups, which findStackedAround() depends
    // on later. Further views must be added after them.
    auto* separator = new USeparatorView(paneAbove, scroll, kLaneSplitterStyle);
    separator->setMinAfter(kMinLanePane);
    if (firstBelowNotes) separator->setMinBefore(kMinNoteArea);
    // The selector belongs left of the side separator, the scroll view and the new splitter right
    // of it, so dragging the column's edge resizes all three. They are appended, which keeps the
    // note area first.
    if (side)
    {
        side->addBeforeView(selector, false);
        side->addAfterView(scroll, false);
        side->addAfterView(separator, false);
    }
    // The note area is tied to all four sides and absorbs changes of the window's height. Lanes
    // are not tied to the top, so they keep their height and move with the bottom edge.
    paneAbove->setAttachment(firstBelowNotes ? uint16(UView::kAttachAll)
                                             : uint16(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom));
    const uint16 laneSides = UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom;
    separator->setAttachment(laneSides);
    scroll->setAttachment(laneSides);
    // The selector follows its lane's edges.
    selector->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
    content->addView(separator);
    // As a member of the lower group the selector is resized together with its lane when the
    // splitter is dragged.
    separator->addAfterView(selector, false);
    // The edges are read back from the scroll view, since the splitter takes its share of the pane
    // and the frame the column was built with no longer fits.
    selector->setFrameRect(URect(column.left, scroll->getFrameRect().top, column.right, scroll->getFrameRect().bottom),
                           false);
    if (auto* above = dynamic_cast<PMidiControllerView*>(
            paneAbove->isA("UScrollView") ? static_cast<UScrollView*>(paneAbove)->getContentView() : nullptr))
        if (PMidiControllerSelectView* aboveSelector = findSelector(content, above))
        {
            // The selector of the lane above joins the upper group for the same reason, and its
            // bottom is then aligned with that of its pane.
            separator->addBeforeView(aboveSelector, false);
            growBottom(aboveSelector, paneAbove->getFrameRect().bottom - aboveSelector->getFrameRect().bottom);
        }
    // The key column and the side separator end where the notes end, so the first splitter has to
    // carry them along. removeLane() finds them again in this group and lengthens them.
    if (firstBelowNotes)
    {
        if (keyColumn) separator->addBeforeView(keyColumn, false);
        if (side) separator->addBeforeView(side, false);
    }
    lane->setEnabled(true);
    return scroll;
}

void MMidiEditController::removeLane(CmObject* laneView)
{
    if (isFixedLaneLayout()) return;
    auto* lane = dynamic_cast<PMidiControllerView*>(laneView);
    UScrollView* scroll = lane ? enclosingScrollView(lane) : nullptr;
    UView* content = scroll ? scroll->getParent() : nullptr;
    if (!content) return;
    // The lane's pane plus one whole splitter, as one splitter disappears with the lane. A middle
    // lane showing 76 frees 80, the strip it was made from.
    const int32 freed = scroll->getFrameRect().getHeight() + 4;
    RedrawLock lock(content);

    // The lane leaves the note viewer now, even while a message still holds it.
    if (viewer) viewer->removeControllerLane(lane);
    // The selector and the splitters on both sides are looked up while the lane is still in place,
    // because the searches go by its scroll view and its frame.
    PMidiControllerSelectView* selector = findSelector(content, lane);
    USeparatorView* above = findStackedAround(content, scroll, false);
    USeparatorView* below = findStackedAround(content, scroll, true);
    // The nearest splitter above the lane other than its own two. It is null when the lane lies
    // directly under the notes.
    USeparatorView* higher = nullptr;
    for (UView* child : content->subViews())
        if (isStacked(child) && child != above && child != below &&
            child->getFrameRect().top < scroll->getFrameRect().top &&
            (!higher || child->getFrameRect().top > higher->getFrameRect().top))
            higher = static_cast<USeparatorView*>(child);
    for (UView* child : content->subViews())
        if (child->isA("USeparatorView") && !static_cast<USeparatorView*>(child)->isHorizontal())
            static_cast<USeparatorView*>(child)->removeLinkedView(scroll);

    // What stays of both splitters' groups once the lane's own views go.
    std::vector<UView*> upperGroup;
    std::vector<UView*> lowerGroup;
    int32 minAbove = kMinNoteArea;
    int32 minBelow = kMinLanePane;
    const auto isLanes = [&](UView* view) { return view == scroll || view == selector; };
    if (above)
    {
        // Everything that ended at the upper splitter is extended over the freed space: the pane
        // above with its selector or, under the notes, the key column and the side separator too.
        for (int32 i = 0; UView* view = above->getBeforeView(i); ++i)
        {
            growBottom(view, freed);
            upperGroup.push_back(view);
        }
        minAbove = above->getMinBefore();
    }
    if (below)
    {
        for (int32 i = 0; UView* view = below->getAfterView(i); ++i)
            if (!isLanes(view)) lowerGroup.push_back(view);
        minBelow = below->getMinAfter();
    }
    // Taking a view out hands its reference back.
    for (USeparatorView* separator : {above, below})
        if (separator) content->removeView(separator);
    if (selector) content->removeView(selector);
    content->removeView(scroll);
    // The references are dropped only after all the views are out of the content view. Null
    // entries stand for a splitter or selector that was not found.
    for (UView* view : {static_cast<UView*>(above), static_cast<UView*>(below), static_cast<UView*>(selector),
                        static_cast<UView*>(scroll)})
        if (view) view->releaseRef();

    // A lane in the middle had a splitter on each side, and one new splitter now joins its
    // neighbours. For the bottom lane `below` is null and the pane above simply reaches the
    // bottom.
    if (below && !upperGroup.empty() && !lowerGroup.empty())
    {
        // The first view of each group is the pane itself and has to be first in the new splitter
        // as well, or later searches by pane would miss it.
        UView* first = upperGroup.front();
        UView* second = lowerGroup.front();
        auto* joined = new USeparatorView(first, second, kLaneSplitterStyle);
        for (size_t i = 1; i < upperGroup.size(); ++i)
            joined->addBeforeView(upperGroup[i], false);
        for (size_t i = 1; i < lowerGroup.size(); ++i)
            joined->addAfterView(lowerGroup[i], false);
        // The limits come from the outer sides of the old splitters, so a note area above keeps
        // its own minimum height.
        joined->setMinBefore(minAbove);
        joined->setMinAfter(minBelow);
        const uint16 laneSides = UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom;
        // If the removed lane was the first one, the pane above is the note area, which must stay
        // tied to all sides.
        first->setAttachment(first == viewerScrollView() ? uint16(UView::kAttachAll) : laneSides);
        for (size_t i = 1; i < upperGroup.size(); ++i)
            if (upperGroup[i]->isA("PMidiControllerSelectView"))
                upperGroup[i]->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
        joined->setAttachment(laneSides);
        second->setAttachment(laneSides);
        content->addView(joined);
        // The new splitter is linked to the side separator as createLane() does it, so that its
        // left end follows when the column is resized.
        if (USeparatorView* side = findSideSeparator(content, viewerScrollView())) side->addAfterView(joined, false);
    }
    // The pane above has grown downwards by `freed`; lowering its upper splitter by the same
    // amount restores its height. The chain passes the move on, so in the end the note area gains
    // the space.
    if (higher) higher->moveBy(freed, false);
}

void MMidiEditController::storeLanes()
{
    if (isFixedLaneLayout()) return;
    PControllerLaneSetup* captured = captureLaneSetup();
    if (!captured) return;
    // The default gets a copy of the lanes, because the captured object itself may go to the track
    // below.
    if (PMidiSetup* setup = PMidiSetup::instance()) copyLanes(*captured, setup->getDefaultLaneSetup());
    if (MEvent* track = commonTrackEvent())
    {
        static_cast<MEvent::IDList*>(track)->setObject(kLaneSetupId, captured, 1);
        // The track has taken over the reference, so the release at the end must not touch it.
        captured = nullptr;
        // An older project's lanes on the parts now live on the track.
        CmIterator* iterator = getContexts().newIterator();
        // Reached only when all contexts share one track. With parts of two tracks the default
        // alone is updated and the parts keep what they have.
        while (!iterator->done())
            if (CmObject* object = iterator->next(); object && object->isA("MContext"))
                if (MEvent* part = static_cast<MContext*>(object)->getOwner(); part && storedSetup(part))
                    static_cast<MEvent::IDList*>(part)->removeAttribute(kLaneSetupId);
        delete iterator;
    }
    if (captured) captured->releaseRef();
}

void MMidiEditController::restoreLanes(bool quiet)
{
    if (isFixedLaneLayout()) return;
    MEditContext* context = currentContext();
    if (!context || !viewer) return;
    // Held until the function returns, so the locks taken inside applyLaneSetup() stay idle and
    // the vertical position is put back before the window is drawn.
    std::unique_ptr<RedrawLock> lock;
    UScrollView* notes = viewerScrollView();
    UValue* vertical = notes ? notes->getScrollValue(true) : nullptr;
    const int32 position = vertical ? vertical->getValue() : 0;
    if (!quiet) lock = std::make_unique<RedrawLock>(viewer);
    // The part keeps an older project's lanes until they are stored on the
    // track: editing parts of two tracks never stores them.
    PControllerLaneSetup* setup = storedSetup(commonTrackEvent());
    // The lookup goes from the track to the first context's part and then to the default. Both
    // event lookups accept null, so parts of different tracks simply fall through to the next
    // step.
    if (!setup) setup = storedSetup(context->getOwner());
    PMidiSetup* midiSetup = PMidiSetup::instance();
    if (!setup && midiSetup) setup = &midiSetup->getDefaultLaneSetup();
    if (!setup) return;
    // The stored object may go while lanes change.
    auto* copy = new PControllerLaneSetup(*setup);
    applyLaneSetup(*copy);
    copy->releaseRef();
    if (!quiet && vertical) vertical->setValue(position);
}

void MMidiEditController::showUsedControllers()
{
    MEditContext* context = currentContext();
    if (!context || !viewer) return;
    CmBitSet controllers(128);
    // Fills in the controller numbers used and returns one bit for each other kind of data; the
    // bit's position is the lane kind, as the loop below passes it on unchanged.
    const int32 mask = PMidiControllerSelectView::analyseUsedEvents(context, &controllers);
    int32 count = 0;
    for (int32 bit = 0; bit < 6; ++bit)
        if (mask & (1 << bit)) ++count;
    for (int32 number = 0; number < controllers.size(); ++number)
        if (controllers.getBit(number)) ++count;
    // When the part holds nothing to show, the set-up stays empty and applying it removes the
    // existing lanes.
    auto* setup = new PControllerLaneSetup;
    if (count > 0)
    {
        UScrollView* notes = viewerScrollView();
        UView* content = notes ? notes->getParent() : nullptr;
        int32 height = defaultLaneHeight();
        // The lanes together take at most half of the content. In a content of 600 with a default
        // height of 80, three lanes get 80 each and five get 300 / 5 = 60. Fifty would get 6,
        // which insertLanes() raises to 8. The check for a positive count also guards this
        // division.
        if (content) height = std::min(height, (content->getFrameRect().getHeight() / 2) / count);
        for (int32 bit = 0; bit < 6; ++bit)
            if (mask & (1 << bit)) setup->addLane(height, static_cast<int16>(bit), 0);
        for (int32 number = 0; number < controllers.size(); ++number)
            if (controllers.getBit(number))
                setup->addLane(height, PMidiControllerView::kControllerLane, static_cast<int16>(number));
    }
    applyLaneSetup(*setup);
    setup->releaseRef();
}

UView* MMidiEditController::createBottomLeftView(const Rect& rect)
{
    if (isFixedLaneLayout()) return nullptr;
    UView* controls = UIWizard::instance()->createView("ControllerLaneControls", this);
    if (!controls) return nullptr;
    auto* container = new UView(rect);
    container->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
    URect place(controls->getFrameRect());
    const int32 width = place.getWidth();
    const int32 height = place.getHeight();
    // Leaves two pixels free at the right. In a container 60 wide, controls of width 40 are placed
    // at 18..58 and keep their own height.
    const int32 right = container->getFrameRect().getWidth() - 2;
    place = URect(right - width, 0, right, height);
    controls->setFrameRect(place, false);
    controls->setAttachment(UView::kAttachRight | UView::kAttachTop);
    container->addView(controls);
    return container;
}

UView* MMidiEditController::createLaneViewFromNode(FViewNode& node)
{
    if (node.getName() == "setupMemory") return new PControllerLaneMemory(node.getRect(), this, nullptr);
    if (node.getName() == "ControllerViewer") return createFixedLane(&node);
    return nullptr;
}

UView* MMidiEditController::createFixedLane(FViewNode* node)
{
    auto* controller = dynamic_cast<PTimeEditController*>(getController());
    if (!viewer || !controller) return nullptr;
    const URect rect(node->getRect());
    auto* container = new UView(rect);
    const int32 width = rect.right - rect.left;
    const int32 height = rect.bottom - rect.top;
    const char* setupText = node->getAttribute("setupWidth");
    // A missing or non-numeric width counts as 0, which gives a lane without a selector. One wider
    // than the node is cut to the node's width, so the lane's width never becomes negative.
    const int32 setupWidth = std::clamp(setupText ? std::atoi(setupText) : 0, 0, width);
    auto* lane = new PMidiControllerView(viewer);
    lane->setFrameRect(URect(0, 0, width - setupWidth, height), false);
    const bool verticalBar = boolAttribute(node, "vertical-scrollbar", true);
    UScrollView* scroll =
        controller->embedTimeView(this, container, lane, URect(setupWidth, 0, width, height), verticalBar ? 1 : 0);
    if (!scroll)
    {
        // Nothing has taken over the lane or the container at this point, so both references are
        // released here.
        lane->releaseRef();
        container->releaseRef();
        return nullptr;
    }
    scroll->setStyle(scroll->getStyle() | UScrollView::kContentFollowsHeight);
    if (!boolAttribute(node, "frame", true)) scroll->setStyle(scroll->getStyle() & ~UScrollView::kFrame);
    // A fixed lane has no splitters; the scroll view follows all sides of its container instead,
    // and the selector keeps its width at the left.
    scroll->setAttachment(UView::kAttachAll);
    lane->setAttachment(UView::kAttachTop | UView::kAttachBottom);
    lane->setEnabled(true);
    if (setupWidth > 0)
    {
        auto* selector = new PMidiControllerSelectView(URect(0, 0, setupWidth, height), lane, 0, 0,
                                                       "TrackEditorCLSelectView", true);
        selector->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
        container->addView(selector);
    }
    // The lane asks for a bar of its own on the way.
    if (!verticalBar) scroll->removeScrollBars(UScrollView::kVerticalBar, 0);
    container->setAttachment(UView::kAttachAll);
    return container;
}
