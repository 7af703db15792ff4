/*
 * Runs the mouse gestures on a clip's warp tabs: dragging a tab to stretch the audio on both sides
 * of it, sliding a tab along the audio, and deleting the tabs the mouse meets. Each gesture loops
 * until the drag ends, changes the clip live and leaves at most one undoable action. The warp drag
 * and the deletion collect commands in a macro, which hooks may still extend when they are told of
 * phase 3, before the macro is recorded. The copy on write hook uses this to give the edited event
 * its own clip when others share the old one.
 */
#include "editors/sampleeditor/pwarpmanipulators.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pwarpcommands.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/strings/utranslator.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/sampleeditor/paudiowarptool.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/sampleeditor/pwarpgeometry.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uwindow.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

const UTranslatedString warpSamplesText(u"Warp Samples");
const UTranslatedString editWarpTabText(u"Edit Warp Tab");
const UTranslatedString deleteWarpTabText(u"Delete Warp Tab");

// The clip's change bits of a live warp (the audio follows) and of a changed
// tab layout (the editor's values follow).
constexpr uint32 kWarpLive = 0x10000;
constexpr uint32 kTabsChanged = 0x1000000;
constexpr uint32 kWarpDone = 0x3;

// Each segment's stretch stays within these.
constexpr double kMinRatio = 0.01;
constexpr double kMaxRatio = 100.0;

// A view that is not the sample viewer itself, such as the ruler, leads to it through its current
// warp tool. With another tool the result is null, and the slide and delete gestures give up.
PSampleViewer* sampleViewerOf(GViewer* viewer)
{
    if (!viewer) return nullptr;
    if (viewer->isA("PSampleViewer")) return static_cast<PSampleViewer*>(viewer);
    GTool* tool = viewer->getTool();
    return tool && tool->isA("PAudioWarpTool") ? static_cast<PAudioWarpTool*>(tool)->getSampleViewer()
                                               : nullptr;
}

// The project's "a manipulation runs" mark, cleared however the gesture ends.
class LiveMark
{
public:
    explicit LiveMark(MRoot* root) : root(root) {}
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark() { clear(); }
    void set()
    {
        // The qualified call runs MEvent's own setRecording even if MRoot overrides it.
        if (root) root->MEvent::setRecording(true);
        isSet = true;
    }
    void clear()
    {
        // isSet makes a second call do nothing, so a gesture can end the mark before its action is
        // recorded while the destructor still covers the exits that did not.
        if (root && isSet) root->MEvent::setRecording(false);
        isSet = false;
    }

private:
    MRoot* root;
    bool isSet = false;
};

// Runs the command now and keeps it in the macro.
void performWarpInto(MMacroCommand* macro, MCommand* command)
{
    // The command runs before it is added, so the next command of the gesture builds on its
    // result. Callers pass a new command and do not release it themselves.
    MCommand::perform(command);
    macro->add(command);
}

void announce(PAudioClip* clip, uint32 bits)
{
    // The bits are set first, so they are already on the clip when the change is announced.
    clip->setFlags(bits);
    clip->changed(1);
}

// The macro as one undoable action (its commands already ran), or dropped
// when empty.
void recordPerformed(MMacroCommand*& macro, const UTranslatedString& title, MRoot* root)
{
    // The caller's pointer is set to null so that the manipulator's destructor does not release
    // the macro a second time. An empty macro is not pushed, so a gesture that changed nothing
    // leaves no undo step.
    if (!macro) return;
    if (!macro->isEmpty()) MCommand::pushPerformed(macro, title.getText(), root, true);
    macro->releaseRef();
    macro = nullptr;
}

// The drawing of the idle pass shown now: the drag runs outside the event
// loop.
void updateViews(UView* view)
{
    UController::instance().onIdle();
    if (UWindow* window = view ? view->getWindow() : nullptr) window->updateNow(false);
}

TransportDevice* warpEditModeTransport()
{
    // Null unless edit mode is on and the transport stands still, so a drag does not move the
    // cursor of running playback.
    TransportDevice* transport = TransportDevice::getInstance();
    return transport && transport->isEditModeOn() && !transport->isRunning() ? transport : nullptr;
}

bool isInnerTab(const PAudioWarpScale& scale, int32 index)
{
    // The first and the last tab are excluded, and so is an index of -1: of four tabs, 1 and 2
    // qualify, of two tabs none. Callers may therefore use the neighbours on both sides without
    // testing for null.
    return index > 0 && index < scale.getTabCount() - 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Warping

PAudioWarpManipulator::PAudioWarpManipulator(GViewer* view, const Veltraxon::Point& point, PAudioClip* clip)
    : GManipulator(view, point, 0), clip(clip)
{
}

PAudioWarpManipulator::~PAudioWarpManipulator()
{
    if (macro) macro->releaseRef();
}

bool PAudioWarpManipulator::getFeedbackString(UView*, const Veltraxon::Point&, Veltraxon::String& text)
{
    // dragTime is what track stored last, so the text gives the tab's place after snapping and
    // limits, not the raw mouse position.
    TTimeValue value(dragTime);
    value.toString(text);
    return true;
}

bool PAudioWarpManipulator::track()
{
    GViewer* v = getViewer();
    if (!clip || !v || !v->isA("PSampleViewer")) return false;
    auto* viewer = static_cast<PSampleViewer*>(v);
    MTimeEditController* editor = PWarpGeometry::timeEditorOf(viewer);
    PTimeScale* timeScale = viewer->getTimeScale();
    if (!editor || !timeScale) return false;
    MRoot* root = editor->getRoot();
    LiveMark mark(root);
    mark.set();
    if (macro) macro->releaseRef();
    macro = new MMacroCommand;

    // 1. A clip without tabs gets the two ends pinned where they are.
    const bool hadScale = clip->getAudioWarpScale() != nullptr;
    if (!hadScale)
    {
        const auto length = static_cast<double>(clip->getFrameCount());
        auto* made = new PAudioWarpScale(clip);
        made->addTab(0.0, 0.0);
        made->addTab(length, length);
        performWarpInto(macro, new PWarpScaleSetCommand(clip, made, "Warpscale"));
    }
    // Built only once the clip has a scale, because the geometry is valid only if the viewer's
    // context holds one.
    PWarpGeometry geometry(viewer, viewer);
    if (!geometry.isValid())
    {
        // What was performed so far is recorded on this exit too; otherwise a scale set above
        // would stay without an undo step.
        mark.clear();
        recordPerformed(macro, warpSamplesText, root);
        return false;
    }
    PAudioWarpScale* scale = geometry.getScale();

    // 2. The tab under the click, or a new one on the current mapping.
    const double clickDisplay = geometry.displayAtX(startPoint.x);
    // The nearest tab is searched along the source, but the hit is decided in pixels, so the reach
    // looks the same at each zoom.
    PWarpTab* tab = scale->getTab(scale->findNearestTab(geometry.sourceOf(clickDisplay)));
    if (!tab || std::abs(startPoint.x - geometry.xOfDisplay(geometry.displayOfTab(*tab))) >=
                    PAudioWarpTool::kTabReach)
    {
        TTime snapped(timeScale->getDomain(), 0.0);
        viewer->pixelToTime(startPoint.x, snapped);
        viewer->snapTime(snapped, startPoint.y, nullptr, 0);
        // Both values of the new tab come from one display position, so it marks a point of the
        // mapping as it stands before the drag.
        const double display = geometry.displayOfTime(snapped);
        tab = new PWarpTab(geometry.sourceOf(display), geometry.warpedOf(display));
        clip->setFlags(kTabsChanged);
        // The command holds the tab, the scale one more.
        performWarpInto(macro, new PWarpInsertTabCommand(clip, tab));

        // The edges of the edited event stay where they are.
        if (MAudioEvent* event = viewer->getEditedEvent())
        {
            const TTimeDomain& samples = viewer->getSampleDomain();
            const double rate =
                samples.getPeriod() > 0.0 ? 1.0 / samples.getPeriod() : viewer->getSampleRate();
            const double length = static_cast<double>(clip->getFrameCount());
            // The edges are counted in samples: an offset of 2 and a length of 3 at a rate of
            // 44100 give 88200 and 220500. An edge that coincides with the clip's start or end
            // gets no pin.
            const double start = event->getOffset() * rate;
            const double end = (event->getOffset() + event->getLength()) * rate;
            const struct
            {
                double display;
                bool pinned;
            } edges[] = {{start, std::abs(start) >= 0.001}, {end, std::abs(end - length) >= 0.001}};
            for (const auto& edge : edges)
            {
                if (!edge.pinned) continue;
                const double warped = geometry.warpedOf(edge.display);
                const double position = geometry.sourceOf(edge.display);
                const PWarpTab* nearest = scale->getTab(scale->findNearestTab(position));
                // A nearest tab whose warped value is within 0.1 of the edge's already serves as
                // the pin, so no second one is put on the same place.
                if (nearest && std::abs(nearest->warped - warped) < 0.1) continue;
                // A scale that was there before needs a command for each pin. One that this macro
                // set itself takes the tab directly, as its set command is already part of the
                // action.
                if (hadScale)
                    performWarpInto(macro, new PWarpInsertTabCommand(clip, new PWarpTab(position, warped)));
                else
                    scale->addTab(position, warped);
            }
        }
    }

    // 3. Only a tab between two others, both in order on either axis.
    const int32 index = scale->indexOfTab(tab);
    const PWarpTab* previous = scale->getTab(index - 1);
    const PWarpTab* next = scale->getTab(index + 1);
    const double p0 = previous ? previous->position : 0.0;
    const double p1 = tab->position;
    const double p2 = next ? next->position : 0.0;
    const double d0 = previous ? geometry.displayOfTab(*previous) : 0.0;
    const double d1 = geometry.displayOfTab(*tab);
    const double d2 = next ? geometry.displayOfTab(*next) : 0.0;
    // The comparisons are negated so that a NaN is rejected as well. Tabs may have been inserted
    // by now, so this exit also records them as an undoable action.
    if (index < 0 || !previous || !next || !(d1 - d0 > 0.0) || !(d2 - d1 > 0.0) || !(p1 - p0 > 0.0) ||
        !(p2 - p1 > 0.0))
    {
        mark.clear();
        recordPerformed(macro, warpSamplesText, root);
        return false;
    }
    // The ratio is display distance over source distance, and the segments on both sides limit the
    // tab. With tabs at 0, 1000 and 2000 on both axes, the left segment allows 10 to 100000 and
    // the right one -98000 to 1990, so the tab can move from 10 to 1990.
    const double lower = std::max(d0 + kMinRatio * (p1 - p0), d2 - kMaxRatio * (p2 - p1));
    const double upper = std::min(d0 + kMaxRatio * (p1 - p0), d2 - kMinRatio * (p2 - p1));

    const bool snapping = PAudioWarpTool::hasMode(PAudioWarpTool::kAlwaysSnap) || viewer->isSnapOn();
    if (PAudioWarpTool::hasMode(PAudioWarpTool::kShowDragTime))
        addHook(new GStringFeedbackManipHook(this, false));
    const double startWarped = tab->warped;
    // Filled before phase 1 is told, so that a feedback text requested then already has the tab's
    // place.
    dragTime = TTime(timeScale->getDomain(), 0.0);
    dragTime.setTime(geometry.timeOfDisplay(d1));
    notifyHooks(startPoint, 1, false);

    // 4. The tab follows the mouse.
    MAudioEvent* event = viewer->getEditedEvent();
    int32 lastX = startPoint.x;
    Veltraxon::Point mouse = startPoint;
    for (DragPasses passes; passes.next();)
    {
        mouse = getMouseIn(viewer);
        // A pass without horizontal movement does nothing: no redraw and no call to the hooks.
        if (mouse.x == lastX) continue;
        lastX = mouse.x;
        TTime mouseTime(timeScale->getDomain(), 0.0);
        viewer->pixelToTime(mouse.x, mouseTime);
        double display = geometry.displayOfTime(mouseTime);
        if (snapping)
        {
            TTime snapped = mouseTime;
            viewer->snapTime(snapped, mouse.y, nullptr, 0);
            int32 x = 0;
            // The snap point counts only while it lies within the tab reach of the mouse in
            // pixels; farther away the tab follows the mouse freely.
            if (viewer->timeToPixel(snapped, x) && std::abs(x - mouse.x) < PAudioWarpTool::kTabReach)
            {
                display = geometry.displayOfTime(snapped);
                mouseTime = snapped;
            }
        }
        // Tabs set elsewhere may already stretch beyond the limits: the lower
        // one wins then.
        display = std::clamp(display, lower, std::max(lower, upper));
        if (display != geometry.displayOfTab(*tab))
        {
            // Only the warped value changes. The tab keeps its source position, so the same sample
            // moves to another place in time and the segments on both sides stretch or shrink.
            tab->warped = geometry.warpedOf(display);
            dragTime.setTime(geometry.timeOfDisplay(display));
            announce(clip, kWarpLive | kTabsChanged);
            if (TransportDevice* transport = event ? warpEditModeTransport() : nullptr)
                transport->setCursorPosition(mouseTime, false);
        }
        updateViews(viewer);
        notifyHooks(mouse, 2, true);
    }

    // 5. The move made again by its command, so that undo has it.
    if (geometry.displayOfTab(*tab) != d1)
    {
        // The start value goes back first, so that the command runs from the state before the drag
        // and not from one where the move is already made.
        const double reached = tab->warped;
        tab->warped = startWarped;
        performWarpInto(macro, new PWarpMoveTabCommand(clip, tab, tab->position, reached));
    }
    mark.clear();
    // Phase 3 has to come before recordPerformed, which releases the macro and clears the pointer:
    // a hook that adds commands to the macro here gets them into the same undo step.
    notifyHooks(mouse, 3, true);
    if (!macro->isEmpty()) announce(clip, kWarpDone);
    recordPerformed(macro, warpSamplesText, root);
    return true;
}

// ---------------------------------------------------------------------------
// Sliding a tab along the audio

PAudioWarpEditManipulator::PAudioWarpEditManipulator(GViewer* view, const Veltraxon::Point& point,
                                                     PAudioClip* clip)
    : GManipulator(view, point, 0), clip(clip)
{
}

bool PAudioWarpEditManipulator::track()
{
    GViewer* v = getViewer();
    MTimeEditController* editor = PWarpGeometry::timeEditorOf(v);
    MRoot* root = editor ? editor->getRoot() : nullptr;
    PSampleViewer* viewer = sampleViewerOf(v);
    if (!root || !clip || !clip->getAudioWarpScale() || !viewer) return false;
    // A root is found only through a time editor, and timeEditorOf returns one only for a
    // PTimeView, so the cast holds for the ruler as well as the sample viewer.
    auto* view = static_cast<PTimeView*>(v);
    PWarpGeometry geometry(view, viewer);
    if (!geometry.isValid()) return false;
    PAudioWarpScale* scale = geometry.getScale();
    const int32 index = scale->findNearestTab(geometry.sourceOf(geometry.displayAtX(startPoint.x)));
    if (!isInnerTab(*scale, index)) return false;
    PWarpTab* tab = scale->getTab(index);
    LiveMark mark(root);
    mark.set();

    // The limits lie one tab reach inside the neighbours, measured in pixels so that the tabs stay
    // separately clickable. With a reach of 5, neighbours at columns 100 and 300 would leave 105
    // to 295. The neighbours do not move in this gesture, so one calculation is enough.
    const double lower = geometry.displayAtX(
        geometry.xOfDisplay(geometry.displayOfTab(*scale->getTab(index - 1))) + PAudioWarpTool::kTabReach);
    const double upper = geometry.displayAtX(
        geometry.xOfDisplay(geometry.displayOfTab(*scale->getTab(index + 1))) - PAudioWarpTool::kTabReach);
    const double startPosition = tab->position;
    const double startWarped = tab->warped;
    notifyHooks(startPoint, 1, false);

    int32 lastX = startPoint.x;
    Veltraxon::Point mouse = startPoint;
    for (DragPasses passes; passes.next();)
    {
        mouse = getMouseIn(view);
        if (mouse.x == lastX) continue;
        lastX = mouse.x;
        // Neighbours closer than twice the reach leave no room: the lower
        // limit wins.
        const double display = std::clamp(geometry.displayAtX(mouse.x), lower, std::max(lower, upper));
        const double position = geometry.sourceOf(display);
        if (position != tab->position)
        {
            // Unlike in the warp drag, both values follow the mouse. They come from the same
            // display position, so the tab slides to another sample instead of pulling its old one
            // along.
            tab->position = position;
            tab->warped = geometry.warpedOf(display);
            announce(clip, kTabsChanged | kWarpLive);
            updateViews(view);
        }
        notifyHooks(mouse, 2, true);
    }

    mark.clear();
    notifyHooks(mouse, 3, true);
    if (tab->position != startPosition)
    {
        const double position = tab->position;
        const double warped = tab->warped;
        // The loop wrote to the tab directly, so its start values are restored before the command
        // makes the whole move in one step. No macro is needed for this single command, and its
        // local reference is dropped after it has run.
        tab->position = startPosition;
        tab->warped = startWarped;
        clip->setFlags(kTabsChanged);
        auto* move = new PWarpMoveTabCommand(clip, tab, position, warped);
        MCommand::execute(move, editWarpTabText.getText(), root);
        move->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Deleting tabs

PAudioWarpDeleteManipulator::PAudioWarpDeleteManipulator(GViewer* view, const Veltraxon::Point& point,
                                                         PAudioClip* clip)
    : GManipulator(view, point, 0), clip(clip)
{
}

PAudioWarpDeleteManipulator::~PAudioWarpDeleteManipulator()
{
    if (macro) macro->releaseRef();
}

bool PAudioWarpDeleteManipulator::track()
{
    GViewer* v = getViewer();
    MTimeEditController* editor = PWarpGeometry::timeEditorOf(v);
    PSampleViewer* viewer = sampleViewerOf(v);
    if (!editor || !clip || !viewer) return false;
    auto* view = static_cast<PTimeView*>(v);
    PWarpGeometry geometry(view, viewer);
    if (!geometry.isValid()) return false;
    PAudioWarpScale* scale = geometry.getScale();
    MRoot* root = editor->getRoot();
    LiveMark mark(root);

    // Phase 1 is told before the first deletion, so that a hook can still copy the complete set of
    // tabs.
    notifyHooks(startPoint, 1, false);
    if (macro) macro->releaseRef();
    macro = new MMacroCommand;
    const auto deleteAt = [&](int32 x)
    {
        // Returns true only if a tab was removed. The nearest tab must be an inner one and lie
        // within the reach in pixels, so the clip's end tabs stay whatever the mouse meets.
        const int32 index = scale->findNearestTab(geometry.sourceOf(geometry.displayAtX(x)));
        if (!isInnerTab(*scale, index)) return false;
        PWarpTab* tab = scale->getTab(index);
        if (std::abs(x - geometry.xOfDisplay(geometry.displayOfTab(*tab))) >= PAudioWarpTool::kTabReach)
            return false;
        // The tab leaves the scale at once, so the search of the next pass runs over the remaining
        // tabs.
        performWarpInto(macro, new PWarpRemoveTabCommand(clip, tab));
        view->invalidate();
        return true;
    };
    // The click itself may delete a tab without any movement; the loop then tests a column only
    // when the mouse has changed it.
    deleteAt(startPoint.x);
    int32 lastX = startPoint.x;
    Veltraxon::Point mouse = startPoint;
    for (DragPasses passes; passes.next();)
    {
        mouse = getMouseIn(view);
        if (mouse.x == lastX) continue;
        lastX = mouse.x;
        if (deleteAt(mouse.x))
        {
            updateViews(view);
            notifyHooks(mouse, 2, true);
        }
    }

    mark.clear();
    // The macro must still exist here, since the hook takes it through getMacro and adds to it.
    notifyHooks(mouse, 3, true);
    if (!macro->isEmpty()) announce(clip, kWarpLive);
    recordPerformed(macro, deleteWarpTabText, root);
    return true;
}

// ---------------------------------------------------------------------------
// Copy on write

GCopyClipOnWriteWarpScaleHook::GCopyClipOnWriteWarpScaleHook(PAudioClip* clip) : clip(clip)
{
    // The hook holds its own reference, because the edited event may let go of this clip when it
    // is given the copy, while the hook still works on it.
    if (clip) clip->retain();
}

GCopyClipOnWriteWarpScaleHook::~GCopyClipOnWriteWarpScaleHook()
{
    if (savedScale) savedScale->releaseRef();
    if (clip) clip->releaseRef();
}

void GCopyClipOnWriteWarpScaleHook::onManipulation(GManipulator* manipulator, const Veltraxon::Point&)
{
    if (!manipulator || !clip) return;
    if (manipulator->getPhase() == 1)
    {
        if (savedScale) savedScale->releaseRef();
        savedScale = nullptr;
        // A deep enough state to return to is needed here, not the pointer, since the gesture
        // edits the clip's own scale in place.
        if (PAudioWarpScale* scale = clip->getAudioWarpScale()) savedScale = new PAudioWarpScale(*scale);
        return;
    }
    if (manipulator->getPhase() != 3) return;
    // Only the two gestures that keep a macro go on from here. Sliding a tab has none to join, so
    // the hook leaves that gesture alone.
    MMacroCommand* macro = nullptr;
    if (manipulator->isA("PAudioWarpManipulator"))
        macro = static_cast<PAudioWarpManipulator*>(manipulator)->getMacro();
    else if (manipulator->isA("PAudioWarpDeleteManipulator"))
        macro = static_cast<PAudioWarpDeleteManipulator*>(manipulator)->getMacro();
    else
        return;

    GViewer* viewer = manipulator->getViewer();
    if (!PWarpGeometry::timeEditorOf(viewer)) return;
    // The ruler has no unit of its own: the sample viewer's stands for it.
    GEditUnitController* unit = viewer->getUnitController();
    if (!unit || !unit->isA("MEditUnitController"))
        if (PSampleViewer* samples = sampleViewerOf(viewer)) unit = samples->getSampleController();
    if (!unit || !unit->isA("MEditUnitController")) return;
    MEditContext* context = static_cast<MEditUnitController*>(unit)->getFirstContext();
    MEvent* owner = context ? context->getOwner() : nullptr;
    // Without a scale saved in phase 1 there is nothing to give back to the clip, so the edit
    // stays on the shared clip.
    if (!owner || !owner->isA("MAudioEvent") || !macro || !savedScale || !clip->getAudioWarpScale()) return;
    auto* event = static_cast<MAudioEvent*>(owner);

    // With a single user the edit stays in place and the saved tabs are dropped. With three users
    // the edited event goes on to a copy and the other two keep the old tabs.
    if (clip->countEventUsers() <= 1)
    {
        savedScale->releaseRef();
        savedScale = nullptr;
        return;
    }

    // The edited event plays a copy with the new tabs; the clip gets back
    // what it had.
    PAudioClip* copy = clip->makeCopyInPool();
    copy->setName(clip->getName().text());
    MDataNode* node = event->getParentNode() ? event->getParentNode() : audioEventNodeOf(context);
    auto* replace = new MAudioClipReplaceCommand(event, node, copy);
    replace->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
    performWarpInto(macro, replace);
    // The saved scale's reference goes to the command, so the pointer is cleared afterwards and
    // the destructor does not release it again.
    performWarpInto(macro, new PWarpScaleSetCommand(clip, savedScale, "Warpscale"));
    savedScale = nullptr;
    // Kept in the action without being run now.
    macro->add(new MRenameCommand(event, clip->getName().text(), node));
    // Drops the local reference only after the replace command has been made and run with the
    // copy.
    copy->releaseRef();
}
