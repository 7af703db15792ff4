/*
 * Edits the MIDI parts of one track inside the track's row. It builds two view trees, the editor
 * root with note grid, controller lanes and part strip, and a header with key column and lane
 * selectors; they may be made in either order, and the later one links column and grid. Lanes need
 * both trees, because each lane has its selector and separator in the header. Calls from the row
 * carry points in the root's coordinates, which are converted for the inner view that answers.
 * Activation restores defaults and stored state, deactivation stores them, and update() clears the
 * view pointers when a tree goes.
 */
#include "editors/midi/mkeytrackeditcontroller.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/pcontrollerlanememory.h"
#include "editors/midi/pkeyeditviewer.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mactivecontextviewer.h"
#include "editors/timeview/mtimeview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/layout/useparatorview.h"
#include "gui/views/ubaseview.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupwindow.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Veltraxon;

namespace
{

// Climbs to the nearest enclosing scroll view, whatever views lie between; null for a null view or
// one not yet placed in a scroll view.
UScrollView* keyTrackScrollView(UView* view)
{
    for (UView* parent = view ? view->getParent() : nullptr; parent; parent = parent->getParent())
        if (parent->isA("UScrollView")) return static_cast<UScrollView*>(parent);
    return nullptr;
}

// The top edge stays and a negative delta shrinks: a bottom of 300 with delta -80 becomes 220.
void keyTrackResizeBottom(UView* view, int32 delta)
{
    if (!view) return;
    URect frame(view->getFrameRect());
    frame.bottom += delta;
    view->setFrameRect(frame, true);
}

// Locks the window's redraw for a layout change unless it already was, and
// shows the result once when it ends.
class KeyTrackRedrawLock
{
public:
    explicit KeyTrackRedrawLock(UView* view) : window(view ? view->getWindow() : nullptr)
    {
        // A window that is locked already is left to whoever locked it: `locked` stays false and
        // the destructor does nothing, so nested layout changes end in one redraw by the outermost
        // lock.
        if (window && !window->isUpdateLocked())
        {
            window->setUpdateLocked(true);
            locked = true;
        }
    }
    ~KeyTrackRedrawLock()
    {
        if (!locked) return;
        // Deferred updates are delivered while the window is still locked, so what they change
        // appears in the same single redraw.
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
        window->setUpdateLocked(false);
        window->drawNow(true);
    }
    // A copy would unlock and redraw the window a second time.
    KeyTrackRedrawLock(const KeyTrackRedrawLock&) = delete;
    KeyTrackRedrawLock& operator=(const KeyTrackRedrawLock&) = delete;

private:
    UWindow* window;
    bool locked = false;
};

bool keyTrackIsPart(MEvent* event)
{
    // Parts the track leaves out of editing carry bit 0x40 of the flags' second byte.
    return event && event->isA("MPartEvent") && (event->getFlags() & 0x4000u) == 0;
}

} // namespace

MKeyTrackEditController::MKeyTrackEditController(const CmContainer& contexts) : MKeyEditController(contexts)
{
    double zoom = 0.0;
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->getFloat(kTrackDefaultsGroup, "Vertical Zoom", zoom);
    // The controller keeps the creation reference until its destructor. The grid and the key
    // column both take their zoom from this scale, which therefore outlasts either view tree.
    verticalZoom = new UScale(zoom, 0.8, 5.0);
    // The contexts handed to the base constructor cannot reach this class's addContext(), since
    // overrides of a derived class are not called during base construction. They are registered
    // here; later ones are registered by addContext().
    for (int32 i = 0; i < countContexts(); ++i)
        if (MEditContext* context = getContextAt(i)) context->addDependent(this);
}

MKeyTrackEditController::~MKeyTrackEditController()
{
    // Has to come while this object is whole: the tool bar is found by comparing its controller
    // with this one, and its views refer to this controller.
    closeToolbar();
    for (int32 i = 0; i < countContexts(); ++i)
        if (MEditContext* context = getContextAt(i)) context->removeDependent(this);
    // The view trees are not released here, for the controller keeps plain pointers to them. They
    // may live on, so it must leave their dependents or they would notify a destroyed object.
    if (editorRoot) editorRoot->removeDependent(this);
    if (trackControls) trackControls->removeDependent(this);
    if (toolbarSwitch)
    {
        toolbarSwitch->removeDependent(this);
        toolbarSwitch->releaseRef();
    }
    verticalZoom->releaseRef();
    if (trackController) trackController->releaseRef();
}

tresult MKeyTrackEditController::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IEditUnit::iid))
    {
        // The reference is for the caller, who has to release it. The cast selects the edit-unit
        // base of this object, whose address can differ from that of the object itself.
        addRef();
        *obj = static_cast<IEditUnit*>(this);
        return kResultOk;
    }
    return MKeyEditController::queryInterface(iid, obj);
}

// ----- Views -----

UView* MKeyTrackEditController::createEditorView()
{
    // A repeated call gives the same root and adds no reference; a caller that needs one of its
    // own retains it.
    if (editorRoot) return editorRoot;
    // A provisional size. The children are laid out against 100 by 100 here and follow through
    // their attachments once the row gives the root its real frame.
    editorRoot = new UView(URect(0, 0, 100, 100));
    const int32 width = editorRoot->getFrameRect().getWidth();
    const int32 height = editorRoot->getFrameRect().getHeight();

    noteView = new PKeyEditViewer(URect(0, 0, width, PKeyEditViewer::kGridHeight), getContexts());
    noteView->setValueScale(verticalZoom);
    // Both base classes keep a viewer pointer of their own, so both have to be set here, and both
    // are cleared in update() when the root goes.
    MMidiEditController::setViewer(noteView);
    MTrackEditUnit::setViewer(noteView);
    noteView->setViewerFlag(MTimeView::kPartBordersShown, true);
    noteView->setViewerFlag(MTimeView::kSubView, true);
    if (PMidiColorController* colors = getColorController()) noteView->setColorController(colors);

    // The row gives the editor the event area's width: the grid and the part
    // strip follow it.
    constexpr uint64 kScrollStyle =
        UScrollView::kTransparentClient | UScrollView::kFrame | UScrollView::kContentFollowsWidth;
    auto* scroll = new UScrollView(URect(0, 0, width, height - kPartStripHeight), noteView, kScrollStyle);
    scroll->setAttachment(UView::kAttachAll);
    // The grid keeps the row's time positions, those of the lanes below and
    // of the event area's ruler, and the rows of the key column beside it:
    // the frame hides its outer pixels instead.
    scroll->setContentUnderFrame(true);
    // The case of a header made before the grid. When the header comes later, createViewFromNode()
    // makes the same three links.
    if (PMidiScaleView* column = getKeyColumn())
    {
        noteView->setPianoKeyColumn(column);
        column->attachViewer(noteView);
        column->setScrollValues(nullptr, scroll->getScrollValue(true));
    }
    // The grid fills at least what the scroll view shows.
    URect visible = scroll->getClientRect();
    // The larger value wins in each direction: a grid 600 high in a view showing 800 is stretched
    // to 800, while one 1200 high keeps its height and scrolls. The scroll ranges are adjusted
    // after this because they depend on the frame.
    noteView->setFrameRect(URect(0, 0, std::max(noteView->getFrameRect().getWidth(), visible.getWidth()),
                                 std::max(noteView->getGridHeight(), visible.getHeight())),
                           false);
    scroll->adjustScrollRanges();
    // The grid is added ahead of the part strip and the lanes. The order matters to methods that
    // take the first match, such as eventAt() and snapPoint(), and to eventClicked(), which uses
    // viewer 0 when no button is held.
    addViewer(noteView);
    noteView->update(verticalZoom, 1);
    editorRoot->addView(scroll);

    partStrip = new MActiveContextViewer(URect(0, height - kPartStripHeight, width, height), getContexts());
    partStrip->setViewerFlag(MTimeView::kSubView, true);
    partStrip->setAttachment(UView::kAttachBottom | UView::kAttachLeft | UView::kAttachRight);
    addViewer(partStrip);
    editorRoot->addView(partStrip);

    // The notice of the root's going is what makes update() drop the pointers to the views inside
    // it.
    editorRoot->addDependent(this);
    return editorRoot;
}

PTrackControls* MKeyTrackEditController::createTrackControls()
{
    if (trackControls) return trackControls;
    // While the description is being built, createViewFromNode() is asked for the nodes this class
    // knows, and so leftColumn and the key column are set by the time this returns.
    UView* made = UGuiDescription::createView("KeyTrackEditorControls", static_cast<IController*>(this));
    if (!made) return nullptr;
    trackControls = new PTrackControls(made);
    trackControls->addDependent(this);
    return trackControls;
}

UView* MKeyTrackEditController::createViewFromNode(FViewNode* node)
{
    if (!node) return MKeyEditController::createViewFromNode(node);
    const std::string& name = node->getName();
    const URect rect = node->getRect();
    if (name == "LeftView")
    {
        // The column the lane selectors are placed in; the builder fills it.
        leftColumn = new UView(rect);
        return leftColumn;
    }
    if (name == "midiScale")
    {
        // Made without a viewer, as the grid may not exist yet. If it does, the two are linked
        // below; if not, createEditorView() finds the column through getKeyColumn().
        auto* column = new PMidiScaleView(rect, verticalZoom->getZoom(), nullptr, true);
        column->setMouseNoteValue(findValue("mouseNoteValue"));
        setKeyColumn(column);
        if (noteView)
        {
            noteView->setPianoKeyColumn(column);
            column->attachViewer(noteView);
            if (UScrollView* scroll = keyTrackScrollView(noteView))
                column->setScrollValues(nullptr, scroll->getScrollValue(true));
        }
        return column;
    }
    if (name == "setupMemory") return new PControllerLaneMemory(rect, this, "bmPresetPopupSwitch");
    if (name == "ControllerLaneControls")
    {
        auto* setup = new PCLSetupView(rect);
        // Without this description the setup view is still returned, just empty, so the header
        // keeps its place for it. The content is laid out from 0, 0 because its frame is relative
        // to the setup view.
        if (UView* content =
                UGuiDescription::createView("TrackEditorCLControls", static_cast<IController*>(this)))
        {
            content->setFrameRect(URect(0, 0, rect.getWidth(), rect.getHeight()), false);
            content->setAttachment(UView::kAttachAll);
            setup->addView(content);
        }
        return setup;
    }
    return MKeyEditController::createViewFromNode(node);
}

UValue* MKeyTrackEditController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "popupToolbar") == 0)
    {
        // Made when a control first asks for it, so an editor whose skin has no such button has no
        // switch. The reference kept here is released in the destructor, and the caller gets none.
        if (!toolbarSwitch)
        {
            toolbarSwitch = new UIntValue(0, 1);
            toolbarSwitch->addDependent(this);
        }
        return toolbarSwitch;
    }
    return MKeyEditController::findValue(name);
}

UView* MKeyTrackEditController::findLeftColumn()
{
    return leftColumn;
}

// ----- Lanes -----

void MKeyTrackEditController::insertLanes(PControllerLaneSetup* setup)
{
    // A lane lives in both trees, its view in the root and its selector in the header, so nothing
    // is inserted until both have been made.
    if (!trackControls || !editorRoot || !noteView || !partStrip) return;
    // An empty setup means no lanes, whereas a null one asks for the single default lane.
    if (setup && setup->countLanes() == 0) return;
    UScrollView* notes = keyTrackScrollView(noteView);
    if (!notes) return;
    KeyTrackRedrawLock lock(editorRoot);

    const int32 room = notes->getFrameRect().getHeight();
    const int32 count = setup ? std::min(setup->countLanes(), kMaxLanes) : 1;
    // Held in 64 bits, as is the product in the scaling below, so that adding and multiplying
    // heights cannot overflow.
    int64 total = 0;
    for (int32 i = 0; setup && i < count; ++i)
    {
        int32 height = 0;
        int16 kind = 0, number = 0;
        setup->getLane(i, height, kind, number);
        total += std::clamp(height, kMinLaneHeight, kMaxLaneHeight);
    }
    // The default lane takes at most half of the room, so the notes keep at least the other half.
    int32 lanesHeight = room < 2 * kTrackLaneHeight ? room / 2 : kTrackLaneHeight;
    // The wanted heights are used when they leave the notes more than their minimum. Otherwise the
    // room is split evenly between the lanes and the notes: 300 pixels and two lanes give 300 / 3
    // * 2 = 200 for the lanes and 100 for the notes.
    if (setup)
        lanesHeight =
            total < room - getMinNoteAreaHeight() ? static_cast<int32>(total) : (room / (count + 1)) * count;

    // The lowest view above the part strip gives the band the lanes take.
    UView* above = nullptr;
    // Picks the view with the lowest bottom edge, whatever the order of the children: the notes'
    // scroll view at first, the lowest lane once there are lanes.
    for (UView* child : editorRoot->subViews())
        if (child != partStrip && (!above || child->getFrameRect().bottom > above->getFrameRect().bottom))
            above = child;
    UView* column = findLeftColumn();
    if (!above || !column) return;
    // Separators sit at the top of the view below them, so shrinking the
    // lowest view from its bottom leaves them where they are.
    UView* lowestLeft = nullptr;
    for (UView* child : column->subViews())
        if (!child->isA("USeparatorView") &&
            (!lowestLeft || child->getFrameRect().bottom > lowestLeft->getFrameRect().bottom))
            lowestLeft = child;
    if (!lowestLeft) return;
    // Read before the loop adds lanes. Just the first lane put into an editor without lanes gets
    // the larger minimum above it and the stretching attachment.
    const bool noLanesYet = noteView->getLanes().empty();
    // Both trees give up the same height, which keeps the selectors level with their lanes.
    keyTrackResizeBottom(lowestLeft, -lanesHeight);
    keyTrackResizeBottom(above, -lanesHeight);

    int32 top = above->getFrameRect().bottom;
    const int32 width = editorRoot->getFrameRect().getWidth();
    // Sums the heights handed out so that the last lane can take the rest. Wanted heights of 100
    // and 50 in a band of 100 give 100 * 100 / 150 = 66 for the first and 100 - 66 = 34 for the
    // last, so no pixel is left over.
    int32 given = 0;
    UView* leftAbove = lowestLeft;
    UView* upper = above;
    for (int32 i = 0; i < count; ++i)
    {
        int32 height = lanesHeight;
        int16 kind = 0, number = 0;
        if (setup)
        {
            setup->getLane(i, height, kind, number);
            height = std::clamp(height, kMinLaneHeight, kMaxLaneHeight);
            // A stored kind outside the known range, or a number outside 0 to 127, turns the lane
            // into kind 0, number 0 instead of leaving it out, so the heights computed above still
            // add up.
            if (kind < PMidiControllerView::kVelocityLane || kind > PMidiControllerView::kControllerLane ||
                number < 0 || number > 127)
                kind = number = 0;
            // Scaled to the band, the last lane taking what rounding left.
            if (total != lanesHeight)
                height = i == count - 1 ? lanesHeight - given
                                        : static_cast<int32>((int64(height) * lanesHeight) / total);
        }
        given += height;
        const URect rect(0, top, width, top + height);
        PMidiControllerSelectView* selector =
            createTrackLane(rect, leftAbove, upper, noLanesYet && i == 0, kind, number);
        if (!selector) break;
        // The next lane goes below this one: its selector is placed under this selector, and its
        // separator moves this selector and this lane as the views above.
        leftAbove = selector;
        upper = selector->getLane();
        top += height;
    }
}

// Builds the lane, its selector and the separator above them. The caller has already checked the
// root, the grid and leftColumn, which are used here without a test, and has freed the room that
// `rect` covers.
PMidiControllerSelectView* MKeyTrackEditController::createTrackLane(const Rect& rect, UView* leftAbove,
                                                                    UView* upper, bool first, int16 kind,
                                                                    int16 number)
{
    auto* lane = new PMidiControllerView(noteView);
    // The lane shares the grid's time scale, so an event in the lane stands under its note
    // position at any zoom.
    lane->setTimeScale(noteView->getTimeScale());
    addViewer(lane);
    lane->setFrameRect(URect(rect), false);
    lane->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
    editorRoot->addView(lane);
    lane->setEnabled(true);

    const URect leftFrame = leftAbove->getFrameRect();
    const int32 height = rect.bottom - rect.top;
    // The separator gets the top two pixels of the lane's height. Below a left view ending at 200,
    // a lane 60 high gets a selector from 202 to 260, so its bottom is level with that of the
    // lane.
    const URect column(leftFrame.left, leftFrame.bottom + 2, leftFrame.right, leftFrame.bottom + height);
    auto* selector =
        new PMidiControllerSelectView(column, lane, kind, number, "TrackEditorCLSelectView", true);

    auto* separator = new USeparatorView(leftAbove, selector, kNewLaneSeparatorStyle);
    separator->setMinAfter(getMinNoteAreaHeight());
    if (first) separator->setMinBefore(2 * getMinNoteAreaHeight());
    // Above the first lane the left view stretches with the header; a selector above a later lane
    // keeps its height and stays at the bottom. The notes thus take the change when the row is
    // resized.
    leftAbove->setAttachment(first ? uint16(UView::kAttachAll) : uint16(UView::kAttachBottom));
    // Dragging moves the views above in the row and the lane with its selector.
    separator->addBeforeView(upper, false);
    separator->addAfterView(lane, false);
    const uint16 laneSides = UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom;
    separator->setAttachment(laneSides);
    leftColumn->addView(separator);
    selector->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
    leftColumn->addView(selector);
    return selector;
}

void MKeyTrackEditController::removeLane(CmObject* laneView)
{
    auto* lane = dynamic_cast<PMidiControllerView*>(laneView);
    // Done before the tests that may end the call early. A lane left in hoverView would be told of
    // the mouse leaving it after it has been destroyed.
    if (lane && hoverView == lane) hoverView = nullptr;
    // A lane whose parent is not this root, for example one of another editor, is left alone.
    if (!lane || !editorRoot || !leftColumn || lane->getParent() != editorRoot) return;
    KeyTrackRedrawLock lock(editorRoot);
    const int32 freed = lane->getFrameRect().getHeight();

    PMidiControllerSelectView* selector = nullptr;
    for (UView* child : leftColumn->subViews())
        if (child->isA("PMidiControllerSelectView") &&
            static_cast<PMidiControllerSelectView*>(child)->getLane() == lane)
            selector = static_cast<PMidiControllerSelectView*>(child);
    // The separator above has the lane's selector as its first after-view, the one below has it as
    // its first before-view. For the lowest lane `below` stays null.
    USeparatorView* above = nullptr;
    USeparatorView* below = nullptr;
    for (UView* child : leftColumn->subViews())
        if (selector && child->isA("USeparatorView"))
        {
            auto* separator = static_cast<USeparatorView*>(child);
            if (separator->getAfterView(0) == selector) above = separator;
            if (separator->getBeforeView(0) == selector) below = separator;
        }

    // The views above the lane take its room; those below keep their place.
    std::vector<UView*> upper;
    std::vector<UView*> lower;
    int32 minAbove = 2 * getMinNoteAreaHeight();
    int32 minBelow = getMinNoteAreaHeight();
    if (above)
    {
        // This list holds the left view and the matching view in the root, so both trees fill the
        // gap by the same amount. The views are remembered for the new separator.
        for (int32 i = 0; UView* view = above->getBeforeView(i); ++i)
        {
            keyTrackResizeBottom(view, freed);
            upper.push_back(view);
        }
        minAbove = above->getMinBefore();
    }
    if (below)
    {
        for (int32 i = 0; UView* view = below->getAfterView(i); ++i)
            lower.push_back(view);
        minBelow = below->getMinAfter();
    }
    // Taking a view out hands its reference back.
    for (USeparatorView* separator : {above, below})
        if (separator)
        {
            leftColumn->removeView(separator);
            separator->releaseRef();
        }
    // The grid and the viewer list forget the lane before the view is taken out and released, so
    // neither is left with a pointer to a view that may be gone.
    if (noteView) noteView->removeControllerLane(lane);
    removeViewer(lane);
    if (selector)
    {
        leftColumn->removeView(selector);
        selector->releaseRef();
    }
    editorRoot->removeView(lane);
    lane->releaseRef();

    // With neighbours on both sides, one separator replaces the two that went. Removing B from
    // lanes A, B, C joins A's selector and lane with C's, carrying over the minimum above from the
    // upper separator and the minimum below from the lower one. After the lowest lane is removed
    // there is nothing to separate.
    if (!upper.empty() && !lower.empty())
    {
        auto* joined = new USeparatorView(upper.front(), lower.front(), kJoinedSeparatorStyle);
        for (size_t i = 1; i < upper.size(); ++i)
            joined->addBeforeView(upper[i], false);
        for (size_t i = 1; i < lower.size(); ++i)
            joined->addAfterView(lower[i], false);
        joined->setMinBefore(minAbove);
        joined->setMinAfter(minBelow);
        joined->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
        leftColumn->addView(joined);
    }
}

// ----- Events and views -----

UView* MKeyTrackEditController::findViewForEvent(CmObject* object) const
{
    // Notes are shown in the grid even when a velocity lane is open. Other events go to the first
    // lane that shows their kind; null means no open lane does.
    if (!noteView || !object || !object->isA("MMidiEvent")) return nullptr;
    auto* event = static_cast<MMidiEvent*>(object);
    // Drops the channel from the MIDI status byte: 0xB3, a controller on the fourth channel,
    // becomes 0xB0.
    const int32 status = event->getStatus() & 0xF0;
    if (status == 0x90) return noteView;
    for (IMidiViewerLane* entry : noteView->getLanes())
    {
        auto* lane = dynamic_cast<PMidiControllerView*>(entry);
        if (!lane) continue;
        // Indexed by lane kind, so its order has to match the kind constants of
        // PMidiControllerView. The range test below keeps other kinds from reading outside the
        // table.
        static const int32 kStatusOfKind[] = {0x90, 0xE0, 0xD0, 0xA0, 0xC0, 0xF0, 0xB0};
        const int32 kind = lane->getLaneKind();
        if (kind < 0 || kind > PMidiControllerView::kControllerLane || kStatusOfKind[kind] != status)
            continue;
        // Controller events share one status, so the number decides as well: an event of
        // controller 7 is not shown in a lane for controller 1.
        if (kind == PMidiControllerView::kControllerLane && lane->getLaneNumber() != event->getData1())
            continue;
        return lane;
    }
    return nullptr;
}

bool MKeyTrackEditController::eventRect(MEvent* event, MContext* context, URect& rect)
{
    UView* shown = findViewForEvent(event);
    if (!shown || !editorRoot || !shown->isA("MTimeView")) return false;
    if (!static_cast<MTimeView*>(shown)->getEventRect(event, context, rect)) return false;
    // From the view's coordinates into the root's, through the window's.
    Point corner(0, 0), rootCorner(0, 0);
    // The rectangle moves by the distance between the two origins in the window. With the view at
    // (60, 140) and the root at (50, 100), it shifts by (10, 40).
    shown->toWindowCoords(corner);
    editorRoot->toWindowCoords(rootCorner);
    rect.offset(corner.x - rootCorner.x, corner.y - rootCorner.y);
    return true;
}

// Turns a point of the root into one of the view by way of window coordinates. With the root at
// (50, 100) and the view at (60, 140), (30, 90) becomes (20, 50). The point is changed in place,
// so callers that ask several views convert a fresh copy for each; on failure it keeps its value.
bool MKeyTrackEditController::convertToView(Point& point, UView* view) const
{
    if (!editorRoot || !view) return false;
    Point corner(0, 0), rootCorner(0, 0);
    view->toWindowCoords(corner);
    editorRoot->toWindowCoords(rootCorner);
    point.x += rootCorner.x - corner.x;
    point.y += rootCorner.y - corner.y;
    return true;
}

// The inverse of convertToView(): with the same origins, (20, 50) in the view becomes (30, 90) in
// the root.
bool MKeyTrackEditController::convertFromView(Point& point, UView* view) const
{
    if (!editorRoot || !view) return false;
    Point corner(0, 0), rootCorner(0, 0);
    view->toWindowCoords(corner);
    editorRoot->toWindowCoords(rootCorner);
    point.x += corner.x - rootCorner.x;
    point.y += corner.y - rootCorner.y;
    return true;
}

// The viewers that show events, which are the grid and the lanes. The part strip is left out so
// that hit tests, selections and time spans do not pick up parts; methods that must reach the
// strip too, such as setTimeScale(), loop over the viewers themselves.
std::vector<MTimeView*> MKeyTrackEditController::eventViews() const
{
    std::vector<MTimeView*> out;
    auto* self = const_cast<MKeyTrackEditController*>(this);
    for (int32 i = 0; i < self->countViewers(); ++i)
        if (GViewer* shown = self->viewerAt(i);
            shown && shown != static_cast<GViewer*>(partStrip) && shown->isA("MTimeView"))
            out.push_back(static_cast<MTimeView*>(shown));
    return out;
}

bool MKeyTrackEditController::laneAt(int32 y, int32& lane)
{
    // Just the height matters here, so x is 0.
    Point point(0, y);
    if (!noteView || !convertToView(point, noteView)) return false;
    return noteView->valueAtY(point.y, lane);
}

bool MKeyTrackEditController::yOfValue(int32 value, int32& y)
{
    if (!noteView || !editorRoot) return false;
    Point point(0, 0);
    noteView->yOfValue(value, point.y);
    convertFromView(point, noteView);
    y = point.y;
    return true;
}

bool MKeyTrackEditController::getPitchName(int32 y, Veltraxon::String& text)
{
    Point point(0, y);
    if (!noteView || !convertToView(point, noteView)) return false;
    URect shown;
    noteView->getVisibleRect(shown);
    // Top and bottom rows of the visible area count.
    if (point.y < shown.top || point.y > shown.bottom) return false;
    return noteView->getPitchName(point.y, text);
}

bool MKeyTrackEditController::setTimeScale(PTimeScale* scale)
{
    // Includes the part strip, which has to stay aligned with the grid and the lanes.
    for (int32 i = 0; i < countViewers(); ++i)
        if (GViewer* shown = viewerAt(i); shown && shown->isA("PTimeView"))
            static_cast<PTimeView*>(shown)->setTimeScale(scale);
    return true;
}

bool MKeyTrackEditController::refreshTimeScale()
{
    if (MTimeEditController* owner = getTimeEditOwner()) owner->refresh();
    PTimeScale* scale = noteView ? noteView->getTimeScale() : nullptr;
    if (!scale || !editorRoot) return false;
    int32 x0 = 0;
    int32 x1 = 0;
    scale->timeToPixel(scale->getOrigin(), x0);
    scale->timeToPixel(scale->getEnd(), x1);
    URect next(editorRoot->getFrameRect());
    // The left edge stays and the width becomes the scale's length in pixels: left 10 with x0 20
    // and x1 520 gives right 510. The sum is made in 64 bits and then brought back into pixel
    // range, since a long project at high zoom could exceed 32 bits.
    const int64 right = static_cast<int64>(next.left) + (static_cast<int64>(x1) - x0);
    next.right = PTimeScale::clampPixel(static_cast<double>(right));
    // False means that the width already fits and nothing was laid out again.
    if (next == editorRoot->getFrameRect()) return false;
    if (UView* parent = editorRoot->getParent())
        parent->setChildFrame(editorRoot, next, false);
    else
        editorRoot->setFrameRect(next, false);
    return true;
}

bool MKeyTrackEditController::eventAt(const Point& where, MEvent*& event, MContext*& context)
{
    for (MTimeView* view : eventViews())
    {
        Point point = where;
        if (!convertToView(point, view)) return false;
        URect shown;
        if (!view->getVisibleRect(shown) || !shown.pointInside(point)) continue;
        // The first view whose visible part holds the point has the last word: if it finds no
        // event there, no other view is asked.
        return view->findEventAt(point, event, context);
    }
    return false;
}

bool MKeyTrackEditController::collectEvents(const Veltraxon::Rect& rect, CmContainer& out)
{
    if (!editorRoot) return false;
    for (MTimeView* view : eventViews())
    {
        Point corner(rect.left, rect.top);
        convertToView(corner, view);
        // Each view gets the rectangle in its own coordinates, cut to its visible part. One drawn
        // from the notes down into a lane thus collects from both, but not events scrolled out of
        // sight.
        URect local(corner.x, corner.y, corner.x + rect.getWidth(), corner.y + rect.getHeight());
        URect shown;
        if (!view->getVisibleRect(shown)) continue;
        local.bound(shown);
        if (local.isEmpty()) continue;
        view->findObjectsInRect(local, out);
    }
    return true;
}

bool MKeyTrackEditController::playPitchAt(const Point& where, UDragPack* drag)
{
    PMidiSetup* setup = PMidiSetup::instance();
    Point point = where;
    // Sounds only while edit feedback is switched on in the MIDI setup. The answer is true either
    // way, so it does not tell whether a note was played.
    if (noteView && setup && setup->isEditFeedbackOn() && convertToView(point, noteView))
        noteView->playPitchAt(point, drag);
    return true;
}

bool MKeyTrackEditController::stopFeedbackNote()
{
    if (noteView) noteView->playFeedback(false, nullptr, nullptr, false, false);
    return true;
}

bool MKeyTrackEditController::stopHeldFeedback()
{
    if (noteView) noteView->stopHeldFeedback();
    return true;
}

UView* MKeyTrackEditController::innerViewAt(const Point& where) const
{
    if (!editorRoot) return nullptr;
    Point local = where;
    auto* self = const_cast<MKeyTrackEditController*>(this);
    UView* deepest = editorRoot->findViewAt(local, true);
    // Climbs from the deepest view until it meets a registered viewer. Over a scroll bar or a
    // frame that belongs to none, it reaches the root and the answer is null.
    for (UView* view = deepest; view && view != editorRoot; view = view->getParent())
        for (int32 i = 0; i < self->countViewers(); ++i)
            if (static_cast<UView*>(self->viewerAt(i)) == view) return view;
    return nullptr;
}

bool MKeyTrackEditController::onMouseMove(const Point& where)
{
    UView* under = innerViewAt(where);
    // On a change the old view hears the mouse leave before the new one hears it enter, each in
    // its own coordinates. Either may be null, when the pointer comes from or goes to a place
    // outside the viewers.
    if (under != hoverView)
    {
        if (hoverView)
        {
            Point point = where;
            convertToView(point, hoverView);
            hoverView->onMouseLeave(point);
        }
        hoverView = under;
        if (hoverView)
        {
            Point point = where;
            convertToView(point, hoverView);
            hoverView->onMouseEnter(point);
        }
    }
    if (!under) return false;
    Point point = where;
    convertToView(point, under);
    return under->onMouseMove(point);
}

bool MKeyTrackEditController::onMouseEnter(const Point& where)
{
    // Sets the view that the next onMouseMove() compares with, so that it does not report the same
    // entry twice.
    hoverView = innerViewAt(where);
    if (!hoverView) return true;
    Point point = where;
    convertToView(point, hoverView);
    hoverView->onMouseEnter(point);
    return true;
}

bool MKeyTrackEditController::onMouseLeave(const Point& where)
{
    UView* left = hoverView;
    // Cleared before the view is told, so a call that comes back in during onMouseLeave() finds no
    // hovered view.
    hoverView = nullptr;
    if (!left) return true;
    Point point = where;
    convertToView(point, left);
    return left->onMouseLeave(point);
}

bool MKeyTrackEditController::onMouseUp(const Point& where)
{
    // Goes by the present position rather than hoverView, so the release reaches the view under
    // the pointer even if no move came before it.
    UView* under = innerViewAt(where);
    if (!under) return true;
    Point point = where;
    convertToView(point, under);
    return under->onMouseUp(point);
}

bool MKeyTrackEditController::beginSelectionChange(GSelection* selection)
{
    // The views are told ahead of the change and again by endSelectionChange() after it, so the
    // two calls belong together as a pair.
    for (MTimeView* view : eventViews())
        view->selectionWillChange(selection);
    return true;
}

bool MKeyTrackEditController::endSelectionChange(GSelection* selection)
{
    for (MTimeView* view : eventViews())
        view->selectionChanged(selection);
    return true;
}

bool MKeyTrackEditController::takesDrag(UDragPack* pack)
{
    if (!pack) return false;
    // Accepts a drag just when it began in one of this editor's own viewers, the part strip
    // included.
    for (int32 i = 0; i < countViewers(); ++i)
        if (pack->isSource(static_cast<UView*>(viewerAt(i)))) return true;
    return false;
}

// The union, in the editor's coordinates, of what each inner view answers
// for `rectIn` (a rectangle in its own coordinates); false when none does.
template <typename RectIn>
bool MKeyTrackEditController::unitedRect(RectIn rectIn, URect& rect) const
{
    bool found = false;
    for (MTimeView* view : eventViews())
    {
        URect shown;
        if (!rectIn(*view, shown)) continue;
        Point corner(shown.left, shown.top);
        convertFromView(corner, view);
        const URect inRoot(corner.x, corner.y, corner.x + shown.getWidth(), corner.y + shown.getHeight());
        // The first answer replaces whatever the caller's rectangle held; joining it would draw
        // that old area into the union.
        if (found)
            rect.join(inRoot);
        else
            rect = inRoot;
        found = true;
    }
    return found;
}

bool MKeyTrackEditController::selectionRect(GSelection* selection, URect& rect)
{
    return unitedRect([&](MTimeView& view, URect& shown) { return view.getSelectionRect(selection, shown); }, rect);
}

bool MKeyTrackEditController::eventsSpan(TTime& start, TTime& end)
{
    bool found = false;
    for (MTimeView* view : eventViews())
    {
        TTime from = start, to = end;
        if (!view->getEventsTimeRange(from, to)) continue;
        // The first view's range replaces the caller's values, later ones widen it: 2 to 5 seconds
        // in the grid and 1 to 3 in a lane give 1 to 5. When no view has events, start and end
        // stay as they were.
        if (!found || from.seconds() < start.seconds()) start = from;
        if (!found || to.seconds() > end.seconds()) end = to;
        found = true;
    }
    return found;
}

bool MKeyTrackEditController::nearestEventTime(double& result, double seconds, bool skipSelected)
{
    result = 0.0;
    bool found = false;
    for (MTimeView* view : eventViews())
    {
        double candidate = 0.0;
        if (!view->findNearestSnapTime(candidate, seconds, skipSelected)) continue;
        // The smaller distance wins: for 4.0 seconds, 3.5 from the grid and 4.2 from a lane give
        // 4.2. At equal distance the view asked first keeps its answer.
        if (!found || std::abs(candidate - seconds) < std::abs(result - seconds)) result = candidate;
        found = true;
    }
    return found;
}

MAccessor* MKeyTrackEditController::newEventIterator(int32 /*selector*/, MContext* context)
{
    if (!noteView) return nullptr;
    if (!rowFilter) rowFilter = std::make_unique<MEventMacroOrFilter>();
    // The list is emptied and filled again on each call because lanes come and go between calls.
    // An event passes when any viewer's filter lets it through, so one iterator covers notes and
    // lane events together.
    CmTArray<MEventFilter*>& members = rowFilter->getFilters();
    members.removeAll();
    for (int32 i = 0; i < countViewers(); ++i)
    {
        GViewer* shown = viewerAt(i);
        if (!shown || !shown->isA("MTimeView")) continue;
        MAccessor* probe = static_cast<MTimeView*>(shown)->createAccessor(MAccessor::kRead, context);
        if (!probe) continue;
        if (MEventFilter* filter = probe->getFilter()) members.add(filter);
        probe->release();
    }
    MAccessor* accessor = noteView->createAccessor(MAccessor::kRead, context);
    // The accessor gets a plain pointer to a filter this controller owns and uses again. It should
    // not outlast the controller, and a later call changes the filter under an iterator still in
    // use.
    if (accessor) accessor->setFilter(rowFilter.get());
    return accessor;
}

bool MKeyTrackEditController::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    Point point(0, y);
    if (!noteView || !convertToView(point, noteView)) return false;
    return noteView->snapTime(time, point.y, object, mode);
}

bool MKeyTrackEditController::snapPoint(Point& point, CmObject* object)
{
    for (int32 i = 0; i < countViewers(); ++i)
    {
        auto* view = static_cast<UView*>(viewerAt(i));
        if (!view || !view->isA("PTimeView")) continue;
        Point local = point;
        URect shown;
        if (!convertToView(local, view) || !view->getVisibleRect(shown) || !shown.pointInside(local))
            continue;
        // A view that holds the point but does not snap lets the next one try. The caller's point
        // is written just on success, after conversion back to the root's coordinates.
        if (!static_cast<PTimeView*>(view)->snapPoint(local, object)) continue;
        convertFromView(local, view);
        point = local;
        return true;
    }
    return false;
}

void MKeyTrackEditController::setSelectionNoted(bool state)
{
    for (int32 i = 0; i < countViewers(); ++i)
        if (GViewer* shown = viewerAt(i); shown && shown->isA("PTimeView"))
            static_cast<PTimeView*>(shown)->setViewerFlag(PTimeView::kSelectionShown, state);
}

bool MKeyTrackEditController::getObjectRect(CmObject* object, URect& rect)
{
    return unitedRect([&](MTimeView& view, URect& shown) { return view.getObjectRect(object, shown); }, rect);
}

bool MKeyTrackEditController::eventClicked(MEvent* event, bool mouseHeld)
{
    UView* clicked = nullptr;
    // Without a held button there is no pointer position to go by, so the first viewer stands for
    // the editor. With one, the view under the pointer is taken.
    if (!mouseHeld)
        clicked = countViewers() > 0 ? static_cast<UView*>(viewerAt(0)) : nullptr;
    else if (editorRoot)
    {
        // Where the pointer is now, not where the row began.
        Point pointer;
        editorRoot->getMousePosition(pointer);
        clicked = innerViewAt(pointer);
    }
    if (!clicked || !clicked->isA("PMidiViewer")) return false;
    static_cast<PMidiViewer*>(clicked)->eventClicked(event, mouseHeld);
    return true;
}

bool MKeyTrackEditController::acceptsObject(const Point& where, CmObject* object)
{
    Point point = where;
    if (!noteView || !convertToView(point, noteView)) return false;
    return noteView->acceptsObject(point, object);
}

bool MKeyTrackEditController::isInPlaceViewFlag() const
{
    return noteView && noteView->hasOption(MEventViewer::kShowEditFeedback);
}

bool MKeyTrackEditController::invalidate()
{
    invalidateViewers();
    return true;
}

void MKeyTrackEditController::setTimeViewFlag(uint32 bit, bool state)
{
    for (int32 i = 0; i < countViewers(); ++i)
        if (GViewer* shown = viewerAt(i); shown && shown->isA("MTimeView"))
            static_cast<MTimeView*>(shown)->setViewerFlag(bit, state);
}

void MKeyTrackEditController::setFrontFlagA(bool state)
{
    setTimeViewFlag(0x4000, state);
}

void MKeyTrackEditController::setFrontFlagB(bool state)
{
    setTimeViewFlag(0x8000, state);
}

bool MKeyTrackEditController::refusesVerticalMove(MEvent* event)
{
    // Notes alone may move vertically, from pitch to pitch. A null event is not refused.
    return event && !event->isA("MMidiNote");
}

bool MKeyTrackEditController::wantsSimpleFeedback(MEvent* event)
{
    return event && !event->isA("MMidiNote");
}

MContext* MKeyTrackEditController::firstContext()
{
    return getFirstContext();
}

std::vector<MContext*> MKeyTrackEditController::contextList() const
{
    std::vector<MContext*> out;
    for (int32 i = 0; i < countContexts(); ++i)
        if (MEditContext* context = getContextAt(i)) out.push_back(context);
    return out;
}

// ----- Contexts -----

CmObject* MKeyTrackEditController::findSubController(const char8* name)
{
    if (name && std::strcmp(name, "trackevent") == 0)
    {
        // Fetched at the first request that finds a track and then kept, with its reference, until
        // the destructor. The caller gets the pointer without a reference of its own.
        if (!trackController)
            if (MEvent* track = editedTrack()) trackController = track->getController();
        return trackController;
    }
    return MKeyEditController::findSubController(name);
}

void MKeyTrackEditController::collectPartContexts(CmContainer& out)
{
    MEditContext* first = getFirstContext();
    // New contexts are made under the same parent as those already edited, so all belong to the
    // same track context. Without any context there is no parent, and nothing is added.
    MEditContext* parent = first ? first->getParent() : nullptr;
    if (!parent) return;
    for (MEvent* part : trackParts())
    {
        bool edited = false;
        for (int32 i = 0; i < countContexts() && !edited; ++i)
            if (MEditContext* context = getContextAt(i)) edited = context->getOwner() == part;
        // Adds just the parts not edited yet, so a container that already lists the editor's
        // contexts gets no second one for the same part.
        if (edited) continue;
        auto* made = new MEditContext(*parent, part);
        // The made reference goes to the container that takes it over, else
        // to the caller; a container that adds its own gives ours back.
        if (!out.add(made) || out.ownership == 2) made->releaseRef();
    }
}

bool MKeyTrackEditController::addContext(MEditContext* context)
{
    // Registers after the base has accepted the context; a refused one gets no dependent that
    // nobody would remove.
    if (!MKeyEditController::addContext(context)) return false;
    context->addDependent(this);
    return true;
}

bool MKeyTrackEditController::removeContext(MEditContext* context)
{
    if (!context) return false;
    // The base may give up the last reference while removing the context. This one keeps it alive
    // until the dependent has been taken off.
    context->retain();
    const bool removed = MKeyEditController::removeContext(context);
    if (removed) context->removeDependent(this);
    context->releaseRef();
    return removed;
}

MEvent* MKeyTrackEditController::editedTrack() const
{
    // The first context stands for all, since they are contexts of parts on one track. Null
    // without any context, which the callers test for.
    MEditContext* context = getFirstContext();
    return context ? context->getTrack() : nullptr;
}

std::vector<MEvent*> MKeyTrackEditController::trackParts() const
{
    // In the order of the track's node. storeAttributes() saves a position in this list and
    // selectActiveContext() reads it back, so both depend on the same order and the same filter.
    std::vector<MEvent*> parts;
    MEvent* track = editedTrack();
    MDataNode* node = track ? track->getChildNode() : nullptr;
    for (int32 i = 0, n = node ? node->count() : 0; i < n; ++i)
        if (MEvent* event = node->eventAt(i); keyTrackIsPart(event)) parts.push_back(event);
    return parts;
}

bool MKeyTrackEditController::selectActiveContext(int64 index)
{
    const std::vector<MEvent*> parts = trackParts();
    MEvent* chosen = nullptr;
    // A selected part goes before the stored index, and the first selected one counts. With parts
    // A, B, C, index 2 and B selected, B is chosen; with nothing selected, C is.
    for (MEvent* part : parts)
        if (part->isSelected())
        {
            chosen = part;
            break;
        }
    if (!chosen && index >= 0 && index < static_cast<int64>(parts.size())) chosen = parts[size_t(index)];
    MEditContext* first = getFirstContext();
    // False also when the chosen part is already the first context, so false does not mean that
    // the index was bad.
    if (!chosen || (first && first->getOwner() == chosen)) return false;
    for (int32 i = 0; i < countContexts(); ++i)
        if (MEditContext* context = getContextAt(i); context && context->getOwner() == chosen)
        {
            setCurrentContext(context);
            return true;
        }
    return false;
}

// ----- State -----

bool MKeyTrackEditController::storeAttributes(FAttributes& attributes)
{
    // Stands for no active part. On reading, -1 matches no position, and selectActiveContext() can
    // then go by the selection alone.
    int64 index = -1;
    if (MEditContext* first = getFirstContext())
    {
        const std::vector<MEvent*> parts = trackParts();
        const auto found = std::find(parts.begin(), parts.end(), first->getOwner());
        if (found != parts.end()) index = found - parts.begin();
    }
    attributes.setInt(kActiveContextKey, index);
    return MKeyEditController::storeAttributes(attributes);
}

bool MKeyTrackEditController::restoreAttributes(FAttributes& attributes)
{
    // The base goes first, and the active part is chosen afterwards. The answer is the base's own;
    // an absent index does not count as failure.
    const bool restored = MKeyEditController::restoreAttributes(attributes);
    int64 index = -1;
    if (!attributes.getInt64(kActiveContextKey, index)) index = -1;
    selectActiveContext(index);
    return restored;
}

void MKeyTrackEditController::storeInPlaceState()
{
    MEvent* track = editedTrack();
    if (!track) return;
    auto* list = new FAttributes;
    // On success the track takes over the creation reference along with the list; on failure the
    // list is released here and the state stored earlier remains.
    if (storeAttributes(*list))
        static_cast<MEvent::IDList*>(track)->setObject(kInPlaceStateId, list, 1);
    else
        list->releaseRef();
}

bool MKeyTrackEditController::restoreInPlaceState()
{
    MEvent* track = editedTrack();
    CmObject* stored = track ? static_cast<MEvent::IDList*>(track)->getObject(kInPlaceStateId) : nullptr;
    // The type is tested before the cast below. Without a stored state the selected part, if any,
    // still becomes the active one, and false tells setActive() that this is a first opening.
    if (!stored || !stored->isA("FAttributes"))
    {
        selectActiveContext(-1);
        return false;
    }
    return restoreAttributes(*static_cast<FAttributes*>(stored));
}

void MKeyTrackEditController::setActive(bool state)
{
    MKeyEditController::setActive(state);
    if (state)
    {
        // The defaults come first so that the track's stored state can override them.
        loadDefaultsHook();
        const bool restored = restoreInPlaceState();
        if (restored)
            if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred();
        // The default lane is for an editor that got no lanes from its stored state.
        // kLanesRestored guards the case of a state that was restored with none, so lanes the user
        // removed do not come back.
        if (!(getStateFlags() & kLanesRestored) && noteView && noteView->getLanes().empty())
            insertLanes(nullptr);
        if (noteView)
        {
            if (getDisplayTransposeValue()->getValue() > 0)
                noteView->setViewerFlag(MTimeView::kTransposedValues, true);
            noteView->scrollToNotes(!restored);
        }
        return;
    }
    // The state is stored while the active part is still current; the first context gives up that
    // role as the last step.
    saveDefaultsHook();
    storeInPlaceState();
    // The track stops taking the part as the one being edited.
    if (MEditContext* first = getFirstContext()) first->setCurrent(false, true);
}

bool MKeyTrackEditController::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
        if (CmObject* object = message.getObject("Action"); object && object->isA("GAction"))
        {
            auto& action = *static_cast<GAction*>(object);
            // The text pointer is tested because building a std::string from null is undefined.
            const std::string category = action.getCategory().text8() ? action.getCategory().text8() : "";
            const std::string name = action.getName().text8() ? action.getName().text8() : "";
            MEvent* track = editedTrack();
            // Handled here just when the edited track is selected; otherwise the command goes on
            // to the base like any other message.
            if (category == "Edit" && name == "Open/Close Editor" && track && track->isSelected())
            {
                closeWindow();
                return GCommandManager::answer(message, 1);
            }
        }
    return MKeyEditController::notify(message);
}

void MKeyTrackEditController::closeWindow()
{
    UWindow* window = editorRoot ? editorRoot->getWindow() : nullptr;
    if (!window) window = getWindow();
    FMessenger* messenger = FMessenger::instance();
    MEvent* track = editedTrack();
    if (!window || !messenger || !track) return;
    // The row is not taken down here. The window is asked to put the track into state 0, the plain
    // row, and the editor goes as part of that change. Without a window, a messenger or a track
    // there is nobody to ask, and the call does nothing.
    auto* message = new FMessage("SetTrackEditMode");
    message->setInt("State", 0);
    auto* tracks = new CmArray(10);
    tracks->add(track);
    message->setObject("Tracks", tracks, 1);
    messenger->postMessage(window, message, true);
}

UPopupWindow* MKeyTrackEditController::findToolbarPopup(bool& own)
{
    own = false;
    auto* face = static_cast<IController*>(this);
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        // A popup without content is passed over, since its first subview is needed to learn whose
        // tool bar it is.
        if (!window || !window->isA("UPopupWindow") || window->countSubViews() == 0) continue;
        UView* top = window->getSubView(0);
        IController* controller =
            top->isA("UBaseView") ? static_cast<UBaseView*>(top)->getController() : nullptr;
        if (!controller) continue;
        if (controller == face)
        {
            own = true;
            return static_cast<UPopupWindow*>(window);
        }
        // A popup of another editor of the same class is returned with `own` still false. The
        // caller can then close it without taking it for its own.
        if (CmObject* other = CmObject::castFromUnknown(controller, "CmObject");
            other && std::strcmp(other->className(), className()) == 0)
            return static_cast<UPopupWindow*>(window);
    }
    return nullptr;
}

void MKeyTrackEditController::toggleToolbar()
{
    const bool modifier = UController::instance().getModifiers() != 0;
    // One in-track tool bar at a time: this editor's own closes, another's
    // makes way.
    bool own = false;
    // A second press closes this editor's bar and ends there. Another editor's bar is closed too,
    // but the method goes on to open a new one.
    if (UPopupWindow* open = findToolbarPopup(own))
    {
        open->dispose();
        if (own) return;
    }
    UView* bar = UGuiDescription::createView("KeyTrackEditToolBar", static_cast<IController*>(this));
    if (!bar) return;
    bar->setAttachment(UView::kAttachAll);
    const int32 width = bar->getFrameRect().getWidth();
    const int32 height = bar->getFrameRect().getHeight();
    auto* popup = new UPopupWindow(URect(0, 0, width, height), modifier ? 0x8003 : 0, nullptr);
    // With a modifier key held, the bar is not set to close when it loses the focus.
    if (!modifier) popup->setPopupState(UPopupWindow::kCloseOnDeactivate, true);
    popup->addView(bar);
    popup->setSizeLimits(URect(0, height, 10000, height));
    // Over the top of the editor's visible part, as wide as it.
    if (editorRoot)
    {
        URect visible;
        if (editorRoot->getVisibleRect(visible))
        {
            // The popup is a window of the desktop, so the corner is converted to global
            // coordinates. A visible part 600 wide at (200, 300) and a bar 24 high give a popup
            // from (200, 300) to (800, 324).
            Point corner(visible.left, visible.top);
            editorRoot->localToGlobal(corner);
            popup->setFrameRect(URect(corner.x, corner.y, corner.x + visible.getWidth(), corner.y + height),
                                false);
        }
    }
    UDesktop::addWindow(popup, UPopupWindow::kPopupPlane);
    popup->show();
}

void MKeyTrackEditController::closeToolbar()
{
    bool own = false;
    // A bar that belongs to another in-track editor stays open.
    if (UPopupWindow* open = findToolbarPopup(own); open && own) open->dispose();
}

void MKeyTrackEditController::update(CmObject* sender, int32 code)
{
    // The value is not read: each notice from the switch toggles the bar, whatever number it
    // holds.
    if (sender && sender == toolbarSwitch)
    {
        toggleToolbar();
        return;
    }
    if (sender && trackControls && sender == trackControls && code == 2)
    {
        // Code 2 says that the view is going. The left column and the key column lie inside the
        // header, so their pointers go with it, and createTrackControls() can then build a new
        // one.
        trackControls->removeDependent(this);
        trackControls = nullptr;
        leftColumn = nullptr;
        setKeyColumn(nullptr);
        return;
    }
    if (sender && editorRoot && sender == editorRoot && code == 2)
    {
        // The grid, the part strip and the hovered view lie inside the root, so no pointer to them
        // may remain, nor the viewer pointers of the two bases. The contexts and the scale stay,
        // and createEditorView() can build a new root from them.
        editorRoot->removeDependent(this);
        editorRoot = nullptr;
        noteView = nullptr;
        MMidiEditController::setViewer(nullptr);
        MTrackEditUnit::setViewer(nullptr);
        partStrip = nullptr;
        hoverView = nullptr;
        closeToolbar();
        return;
    }
    // A change in an edited context redraws the viewers once. The search stops at the first match,
    // and the notice still goes to the base.
    for (int32 i = 0; i < countContexts(); ++i)
        if (sender && sender == getContextAt(i))
        {
            invalidateViewers();
            break;
        }
    MKeyEditController::update(sender, code);
}
