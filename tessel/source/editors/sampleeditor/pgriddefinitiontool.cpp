/*
 * Draws a clip's grid lines over the waveform, shows which line a click would catch, and turns
 * clicks into grid edits. Data passes through three units: viewer pixels, grid ticks for finding
 * and snapping lines, and grid seconds for moving them. createManipulator snaps the click at the
 * level the zoom allows, then either removes an edit or runs a whole drag before it returns.
 * During a drag the new times are written straight into the grid; at the end the stored grid state
 * is put back and the move is made again as a command. Hover rectangles set by mouseMoved are what
 * the feedback pass paints.
 */
#include "editors/sampleeditor/pgriddefinitiontool.h"

#include "audio/events/paudioclip.h"
#include "audio/grid/mgridcommands.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/geditmodifierpool.h"
#include "model/commands/mmacrocommand.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>

namespace
{

const UTranslatedString kToolName(u"Audio Tempo Definition");
const UTranslatedString kToolTip(u"Audio Grid Definition Tool");
// Serves both as the hover label and as the name of the command that a finished drag executes.
const UTranslatedString kAdjustBeatText(u"Adjust Beat Position");
const UTranslatedString kRemoveBeatText(u"Remove Beat Edit");
// Only in the sizing of the feedback box.
const UTranslatedString kStretchBarsText(u"Stretch Bars");
const UTranslatedString kStretchPreviousText(u"Stretch Previous - Move Next");
const UTranslatedString kSetGridStartText(u"Set Grid Start");

// The feedback line's colour, and the grid lines'.
constexpr const char* kFeedbackColor = "gridPositionAdjustSingle";
constexpr const char* kMajorColor = "gridPositionMajor";
constexpr const char* kMinorColor = "gridPositionMinor";
constexpr const char* kDetailColor = "gridPositionDetail";
constexpr const char* kEditedColor = "gridPositionEdited";

// Ticks of a 1/64 note.
constexpr double kSixtyFourthTicks = 30.0;

// Prefers the current wizard over the shared instance. The result can be null, so both callers
// test it before asking for a bitmap or cursor.
UIDescription* gridToolDescription()
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->peekDescription() : nullptr;
}

// The fallback number is used twice: as the colour itself when there is no default scheme, and as
// the fallback argument of the lookup when there is one.
UColor gridToolColor(const char* name, int32 fallback)
{
    UColor color(fallback);
    if (const UScheme* scheme = UScheme::getDefault()) scheme->lookupColor(name, fallback, color);
    return color;
}

const char16* gridToolText(const UTranslatedString& text)
{
    return text.getText();
}

// Grid seconds of a clip sample, and back.
double gridToolSeconds(PAudioClip& clip, PGridDefinition& grid, double sample)
{
    // The test keeps a zero rate out of the division. With a rate of 48000 and an offset of 0.5,
    // sample 72000 is 1.5 s into the clip and so 1.0 in grid seconds.
    const double rate = clip.getWorkingRate();
    return (rate > 0.0 ? sample / rate : 0.0) - grid.getOffset();
}

// Undoes gridToolSeconds for a positive rate: (1.0 + 0.5) x 48000 gives sample 72000 again.
double gridToolSample(PAudioClip& clip, PGridDefinition& grid, double seconds)
{
    return (seconds + grid.getOffset()) * clip.getWorkingRate();
}

// The time of the 1/128 position i.
double gridToolFinestTime(PGridDefinition& grid, int64 index)
{
    double seconds = 0.0;
    grid.positionToTime(index, PGridDefinition::kFinestLevel, seconds);
    return seconds;
}

// A neighbour (i, L) at the 1/128 position i x 128 / 2^L.
int64 gridToolFinestIndex(int64 index, int32 level)
{
    // Index 3 at level 4 becomes 3 x 128 / 16 = 24. Multiplying before dividing loses nothing as
    // long as 2^L divides 128, and the clamp keeps the shift count in range.
    return index * 128 / (int64(1) << std::clamp(level, 0, PGridDefinition::kFinestLevel));
}

// Both, where not empty.
void gridToolJoin(URect& into, const URect& other)
{
    if (other.isEmpty()) return;
    // An empty target is replaced, not joined, so the result never depends on the corners of an
    // empty rectangle.
    if (into.isEmpty())
        into = other;
    else
        into.join(other);
}

void registerGridToolModifiers()
{
    PGridDefinitionTool::registerModifiers();
}

FInitializer gGridToolModifiers(&registerGridToolModifiers, "PGridDefinitionTool");

} // namespace

// The label width keeps its default here: a virtual call made by the base constructor could not
// reach this class's setViewer, which measures it.
PGridDefinitionTool::PGridDefinitionTool(GViewer* viewer) : GTool(viewer) {}

// The drag member is left at its defaults on purpose of ownership: it holds references that
// endDrag releases, and a copied Drag would release them a second time.
PGridDefinitionTool::PGridDefinitionTool(const PGridDefinitionTool& other)
    : GTool(other), feedbackLine(other.feedbackLine), feedbackLabel(other.feedbackLabel),
      labelWidth(other.labelWidth), hoverState(other.hoverState), labelText(other.labelText),
      labelColor(other.labelColor)
{
}

// ------------------------------------------------------------- tool face

const char16* PGridDefinitionTool::getTitle()
{
    return gridToolText(kToolName);
}

const char16* PGridDefinitionTool::getToolTip()
{
    return gridToolText(kToolTip);
}

UBitmap* PGridDefinitionTool::getIcon()
{
    UIDescription* description = gridToolDescription();
    return description ? description->getBitmap("bmAudioTempoDefIcon", true) : nullptr;
}

UCursor* PGridDefinitionTool::getCursor(const Veltraxon::Point&)
{
    const bool groove = GEditModifierPool::isHeld(kModifierGroup, kAdjustGroove);
    if (UIDescription* description = gridToolDescription())
        if (UCursor* cursor = description->getCursor(groove ? "curScrub" : "curWarpMaster"))
        {
            // The skin keeps its cursor; the caller releases the one it is given.
            cursor->retain();
            return cursor;
        }
    // Reached without a skin description and also when the skin lacks the named cursor.
    return UCursor::getCursor(4);
}

void PGridDefinitionTool::registerModifiers()
{
    // Makes a repeated call harmless: a group that is already in the pool keeps its actions and no
    // second one of that name is added.
    if (GEditModifierPool::find(kModifierGroup)) return;
    auto* group = new GEditModifiers(kModifierGroup);
    group->addAction(kAdjustGroove, UController::kCommand);
    group->addAction(kAdjustLastBar, UController::kOption);
    GEditModifierPool::global().addGroup(group);
}

void PGridDefinitionTool::setViewer(GViewer* newViewer)
{
    // Without a viewer or a default scheme the width measured earlier, or the default one, stays
    // in use.
    if (newViewer)
        if (UScheme* scheme = UScheme::getDefault())
        {
            UFont font = scheme->getFont(3);
            int32 widest = 0;
            for (const UTranslatedString* text :
                 {&kStretchBarsText, &kStretchPreviousText, &kAdjustBeatText, &kSetGridStartText})
                widest = std::max(widest, font.getStringWidth(text->getText()));
            // The box is 6 wider than the widest of the four translated texts, so a text of 120
            // gives a label width of 126.
            labelWidth = 6 + widest;
        }
    GTool::setViewer(newViewer);
}

// ------------------------------------------------------------- positions

int32 PGridDefinitionTool::displayLevelFor(double ticksPerEightPixels)
{
    // Runs from fine to coarse and stops at the first unit that fits. The comparison is strict: a
    // unit that covers exactly 8 pixels is passed over for the next coarser one. Level 1 is never
    // returned; after level 2 the answer is bars.
    for (int32 level = 6; level >= 2; --level)
        if (PGridDefinition::ticksOfLevel(level) > ticksPerEightPixels) return level;
    return 0;
}

bool PGridDefinitionTool::pixelToTicks(PSampleViewer& viewer, int32 x, double& ticks)
{
    PAudioClip* clip = viewer.getClip();
    PGridDefinition* grid = clip ? clip->getGridDefinition(false) : nullptr;
    double sample = 0.0;
    if (!grid || !viewer.pixelToSample(x, sample)) return false;
    // Pixel to sample, sample to grid seconds, grid seconds to ticks. The output is written only
    // on success, so callers that start with 0.0 still have it after a failure.
    ticks = grid->secondsToPpq(gridToolSeconds(*clip, *grid, sample));
    return true;
}

bool PGridDefinitionTool::ticksToPixel(PSampleViewer& viewer, double ticks, int32& x)
{
    PAudioClip* clip = viewer.getClip();
    PGridDefinition* grid = clip ? clip->getGridDefinition(false) : nullptr;
    if (!grid) return false;
    return viewer.sampleToPixel(gridToolSample(*clip, *grid, grid->ppqToSeconds(ticks)), x);
}

int32 PGridDefinitionTool::displayLevel(PSampleViewer& viewer, PGridDefinition& /*grid*/)
{
    URect local;
    viewer.getLocalRect(local);
    const int32 width = local.getWidth();
    double left = 0.0, right = 0.0;
    // A viewer with no width is turned away before the division below.
    if (width <= 0 || !pixelToTicks(viewer, local.left, left) || !pixelToTicks(viewer, local.right, right))
        return 0;
    // An average over the whole width, as the tempo may vary along the grid. A view 800 pixels
    // wide that spans 3840 ticks gives 3840 x 8 / 800 = 38.4; 30 ticks (1/64) is too small and 60
    // ticks (1/32) fits, so the level is 5.
    return displayLevelFor((right - left) * 8.0 / width);
}

double PGridDefinitionTool::snapPosition(PGridDefinition& grid, double ticks, int32 level, bool lastBar)
{
    if (lastBar || level <= 0)
    {
        const double bar = grid.ticksPerUnit(0);
        if (!(bar > 0.0)) return ticks;
        // With bars of 1920 ticks, 2900 lies 980 after 1920 and 940 before 3840, so it goes to
        // 3840; 2880 is a tie and goes to 1920. Using floor instead of a cast keeps this right for
        // negative ticks: -100 goes to 0.
        const double start = std::floor(ticks / bar) * bar;
        return ticks - start <= start + bar - ticks ? start : start + bar;
    }
    MGridQuantize quantize;
    quantize.setGrid(static_cast<int16>(level));
    return quantize.quantize(ticks, &grid, 0);
}

void PGridDefinitionTool::dragLimits(PGridDefinition& grid, int64 index, int32 level, double& lower,
                                     double& upper)
{
    int64 leftIndex = 0, rightIndex = 0;
    int32 leftLevel = 0, rightLevel = 0;
    // A result that is not above zero is taken as "no edited neighbour"; the next line of the same
    // level then sets the limit. The right side works the same way.
    if (!(grid.previousVariation(index, level, leftIndex, leftLevel) > 0.0))
    {
        leftIndex = index - 1;
        leftLevel = level;
    }
    if (!(grid.nextVariation(index, level, rightIndex, rightLevel) > 0.0))
    {
        rightIndex = index + 1;
        rightLevel = level;
    }
    double leftTime = 0.0, rightTime = 0.0;
    grid.positionToTime(leftIndex, leftLevel, leftTime);
    grid.positionToTime(rightIndex, rightLevel, rightTime);
    // Keeps the dragged line from reaching its neighbour. If the left neighbour is at 1.0 s and
    // the 1/128 position after it at 1.015625 s, the lower limit is 1.0078125 s. The times come
    // from the grid as it is now, so the limits must be taken before the drag changes it.
    lower = (leftTime + gridToolFinestTime(grid, gridToolFinestIndex(leftIndex, leftLevel) + 1)) / 2.0;
    upper = (rightTime + gridToolFinestTime(grid, gridToolFinestIndex(rightIndex, rightLevel) - 1)) / 2.0;
}

bool PGridDefinitionTool::pixelToGridSeconds(PSampleViewer& viewer, int32 x, double& seconds)
{
    PAudioClip* clip = viewer.getClip();
    PGridDefinition* grid = clip ? clip->getGridDefinition(false) : nullptr;
    TTime time;
    if (!grid || !viewer.pixelToTime(x, time)) return false;
    // The snapped time is turned back into a pixel and only then into a sample, so the result is
    // no finer than one pixel of the current zoom.
    viewer.snapTime(time, 0, this, 0);
    int32 snappedX = x;
    viewer.timeToPixel(time, snappedX);
    double sample = 0.0;
    if (!viewer.pixelToSample(snappedX, sample)) return false;
    seconds = gridToolSeconds(*clip, *grid, sample);
    return true;
}

// ------------------------------------------------------------- hover

void PGridDefinitionTool::redrawFeedback(UView* view, const URect& before)
{
    if (!view) return;
    // The old area has to be part of the redraw, or the line and label would remain visible at
    // their previous place.
    URect area = before;
    gridToolJoin(area, feedbackLine);
    gridToolJoin(area, feedbackLabel);
    if (!area.isEmpty()) view->invalidRect(area);
}

void PGridDefinitionTool::mouseMoved(const Veltraxon::Point& where, bool inside)
{
    // A pressed button counts only when a feedback line is already showing; otherwise the state is
    // plain hovering.
    hoverState =
        (!feedbackLine.isEmpty() && UController::instance().getMouseButtons() != 0) ? kButtonHeld : kHovering;
    GViewer* view = getViewer();
    if (!view) return;
    // Taken before the rectangles change, because redrawFeedback sees only the new ones.
    URect before = feedbackLine;
    gridToolJoin(before, feedbackLabel);
    if (!inside)
    {
        // An empty line is also the sign for drawFeedback to paint nothing, and for the next mouse
        // move to report hovering.
        feedbackLine = URect();
        feedbackLabel = URect();
        redrawFeedback(view, before);
        return;
    }
    auto* viewer = dynamic_cast<PSampleViewer*>(view);
    if (!viewer) return;
    PAudioClip* clip = viewer->getClip();
    PGridDefinition* grid = clip ? clip->getGridDefinition(false) : nullptr;
    double ticks = 0.0;
    if (!grid || !pixelToTicks(*viewer, where.x, ticks)) return;
    const bool lastBar = GEditModifierPool::isHeld(kModifierGroup, kAdjustLastBar);
    // Starts at the mouse position because the result of ticksToPixel is not tested. The snapping
    // is the same as for a click, so the line marks the position a click would take.
    int32 x = where.x;
    ticksToPixel(*viewer, snapPosition(*grid, ticks, displayLevel(*viewer, *grid), lastBar), x);
    URect local;
    viewer->getLocalRect(local);
    feedbackLine = URect(x - 1, 0, x + 1, local.getHeight());
    feedbackLabel = URect(x, 0, x + labelWidth, kLabelHeight);
    URect visible;
    if (!viewer->getVisibleRect(visible)) visible = local;
    // Flips the label to the left of the line where it would run out of view: with x 900, width
    // 130 and a visible right edge of 1000, the box moves from 900..1030 to 770..900.
    if (feedbackLabel.right > visible.right) feedbackLabel.offset(-labelWidth, 0);
    feedbackLabel.offset(0, local.getHeight() - kLabelHeight);
    labelColor = gridToolColor(kFeedbackColor, 5);
    labelText.assign(kAdjustBeatText.getText());
    redrawFeedback(view, before);
}

// ------------------------------------------------------------- clicks

GManipulator* PGridDefinitionTool::createManipulator(GViewer* view, const Veltraxon::Point& where)
{
    auto* timeView = dynamic_cast<MTimeView*>(view);
    auto* viewer = dynamic_cast<PSampleViewer*>(view);
    PAudioClip* clip = viewer ? viewer->getClip() : nullptr;
    // A manipulator is returned on every path, never null. Clicks that cannot be used give one
    // made with false; a double-click or a drag gives one made with true, whether or not anything
    // changed.
    if (!timeView || !clip) return new GNullManipulator(false);
    PGridDefinition* grid = clip->getGridDefinition(true);
    double ticks = 0.0;
    if (!grid || !pixelToTicks(*viewer, where.x, ticks)) return new GNullManipulator(false);
    const int32 level = displayLevel(*viewer, *grid);
    const bool lastBar = GEditModifierPool::isHeld(kModifierGroup, kAdjustLastBar);
    const double position = snapPosition(*grid, ticks, level, lastBar);
    hoverState = kButtonHeld;
    // Tested before the position check below, so a double-click may remove an edit at the grid
    // start although that line cannot be dragged.
    if (UController::instance().getDoubleClickState() == 2)
    {
        removeBeatEdit(*clip, *grid, position, level);
        return new GNullManipulator(true);
    }
    // The grid start and everything before it cannot be dragged; moving a line needs a position
    // after the first downbeat.
    if (!(position > 0.0)) return new GNullManipulator(false);
    // Returns only when the mouse drag is over, so the manipulator handed back afterwards has
    // nothing left to do.
    dragGridLine(*viewer, *clip, *grid, position);
    return new GNullManipulator(true);
}

bool PGridDefinitionTool::removeBeatEdit(PAudioClip& clip, PGridDefinition& grid, double ticks, int32 level)
{
    // Expects ticks already snapped to the given level, since the index for the command is worked
    // out from the same pair.
    if (!grid.hasVariationAtPpq(ticks)) return false;
    auto* command = new MGridRemovePositionCommand(
        &grid, &clip, static_cast<int32>(grid.ticksToIndex(ticks, level)), level);
    MCommand::execute(command, kRemoveBeatText.getText(), clip.getRoot());
    // Gives up the reference held since the command was created, once execute has run.
    command->releaseRef();
    return true;
}

void PGridDefinitionTool::dragGridLine(PSampleViewer& viewer, PAudioClip& clip, PGridDefinition& grid,
                                       double ticks)
{
    // When beginDrag refuses, endDrag must not run, as it would finish the drag that is already in
    // progress.
    if (!beginDrag(viewer, clip, grid, ticks)) return;
    int32 lastX = GManipulator::getMouseIn(&viewer).x;
    for (GManipulator::DragPasses passes; passes.next();)
    {
        const int32 x = GManipulator::getMouseIn(&viewer).x;
        // Vertical movement alone leaves the grid untouched. A click without horizontal movement
        // therefore ends with the start time unchanged and records no command.
        if (x == lastX) continue;
        lastX = x;
        double seconds = 0.0;
        if (pixelToGridSeconds(viewer, x, seconds)) dragTo(seconds);
    }
    endDrag();
}

bool PGridDefinitionTool::beginDrag(PSampleViewer& viewer, PAudioClip& clip, PGridDefinition& grid,
                                    double ticks)
{
    // A second start would overwrite the references and the stored state of the running drag.
    if (isDragging()) return false;
    const int32 level = displayLevel(viewer, grid);
    drag.index = grid.ticksToIndex(ticks, level);
    drag.level = level;
    // The start time and the limits are read from the untouched grid; endDrag compares against
    // this time to see whether the line moved.
    grid.positionToTime(drag.index, level, drag.startTime);
    drag.time = drag.startTime;
    dragLimits(grid, drag.index, level, drag.lower, drag.upper);
    labelColor = gridToolColor(kFeedbackColor, 5);
    // Cloned before the first move, so that endDrag can hand over the warp scale as it was. It
    // stays null for a clip without one.
    if (PAudioWarpScale* scale = clip.getAudioWarpScale()) drag.warpCopy = scale->clone();
    drag.state = new FAttributes;
    // The snapshot has to be taken before dragTo first writes to the grid; endDrag restores from
    // it.
    grid.storeAttributes(*drag.state);
    drag.viewer = &viewer;
    drag.clip = &clip;
    // From here on isDragging() is true. The grid and the clip are retained so that they outlive
    // the drag, and endDrag releases both.
    drag.grid = &grid;
    grid.retain();
    clip.retain();
    return true;
}

void PGridDefinitionTool::dragTo(double seconds)
{
    if (!isDragging()) return;
    // Clamped to the limits fixed at the start, so the line stops short of its neighbours however
    // far the mouse goes.
    drag.time = std::clamp(seconds, drag.lower, drag.upper);
    bool before = false, after = false;
    // A preview written directly to the grid, with no command; endDrag takes it back before it
    // records the move.
    drag.grid->setPositionTime(drag.index, drag.level, drag.time, before, after);
    drag.grid->changed(1);
}

bool PGridDefinitionTool::endDrag()
{
    if (!isDragging()) return false;
    // The drag is moved to a local and cleared first, so anything that calls back during the
    // restore or the commands finds no drag running, and a nested endDrag returns false.
    Drag done = drag;
    drag = Drag();
    // Must come before the command, which would otherwise start from the previewed grid, and
    // undoing it could not lead back to the state before the drag.
    done.grid->restoreAttributes(*done.state);
    done.grid->changed(1);
    done.state->releaseRef();
    bool recorded = false;
    // In seconds: a line brought back to within a microsecond of its start counts as not moved,
    // and only the restore remains.
    if (std::fabs(done.time - done.startTime) >= 1e-6)
    {
        auto* macro = new MMacroCommand;
        macro->add(new MGridVariationCommand(done.grid, done.clip, static_cast<int32>(done.index), done.level,
                                             done.time));
        MCommand::execute(macro, kAdjustBeatText.getText(), done.clip->getRoot());
        // Called after the macro has been executed, with the warp scale from before the drag, and
        // adds to the same macro. The macro's reference may be released only after this.
        done.clip->addGridChangeCommands(dynamic_cast<PAudioWarpScale*>(done.warpCopy), macro);
        macro->releaseRef();
        recorded = true;
    }
    // The clip and grid were still needed for the commands above, so the references from beginDrag
    // are given back only here.
    if (done.warpCopy) done.warpCopy->releaseRef();
    done.clip->releaseRef();
    done.grid->releaseRef();
    return recorded;
}

// ------------------------------------------------------------- drawing

void PGridDefinitionTool::drawLayer(GViewer& view, UDrawDevice& port, const Veltraxon::Rect& update,
                                    int32 pass)
{
    // Other kinds of viewer get nothing drawn. Every pass except the content pass is treated as
    // the feedback pass.
    auto* viewer = dynamic_cast<PSampleViewer*>(&view);
    if (!viewer) return;
    if (pass == kContentPass)
        drawGrid(*viewer, port, update);
    else
        drawFeedback(*viewer, port);
}

void PGridDefinitionTool::drawFeedback(PSampleViewer& viewer, UDrawDevice& port)
{
    // The rectangles are in the coordinates of the tool's own viewer and mean nothing in another
    // one that draws this layer.
    if (getViewer() != &viewer || feedbackLine.isEmpty()) return;
    port.setBrush(UBrush(labelColor));
    port.fillRect(feedbackLine);
}

void PGridDefinitionTool::drawGrid(PSampleViewer& viewer, UDrawDevice& port, const Veltraxon::Rect& update)
{
    PAudioClip* clip = viewer.getClip();
    PGridDefinition* grid = clip ? clip->getGridDefinition(false) : nullptr;
    if (!grid) return;
    const bool active = getViewer() == &viewer;
    const int32 level = displayLevel(viewer, *grid);
    // While another tool is in use, a view zoomed out to bars shows no grid at all.
    if (!active && level == 0) return;
    const double unit = grid->ticksPerUnit(level);
    const double barTicks = grid->ticksPerUnit(0);
    if (!(unit > 0.0) || !(barTicks > 0.0)) return;

    URect local;
    viewer.getLocalRect(local);
    // Turns an edge into a line index. With a unit of 480, an edge at 1000 ticks gives 2 as a
    // start and 3 as an end, so the lines on both sides of the edge are covered. A start before
    // the grid begins is raised to 0.
    auto indexAt = [&](int32 x, bool end, int64& index)
    {
        double ticks = 0.0;
        if (!pixelToTicks(viewer, x, ticks)) return false;
        if (!end && ticks < 0.0) ticks = 0.0;
        index = static_cast<int64>(ticks / unit) + (end ? 1 : 0);
        return true;
    };
    // Spacing is measured over the whole viewer, not the update area; otherwise a partial redraw
    // could choose other colours than the lines around it.
    int64 first = 0, last = 0;
    if (!indexAt(local.left, false, first) || !indexAt(local.right, true, last)) return;
    int32 firstX = 0, lastX = 0;
    double spacing = 0.0;
    if (last != first && ticksToPixel(viewer, static_cast<double>(first) * unit, firstX) &&
        ticksToPixel(viewer, static_cast<double>(last) * unit, lastX))
        spacing = static_cast<double>(lastX - firstX) / static_cast<double>(last - first);
    // Lines closer than 8 pixels are not drawn, except during a drag. Spacing also stays 0 when it
    // could not be measured.
    if (!isDragging() && spacing < 8.0) return;

    // The loop itself covers only the part being redrawn.
    int64 from = 0, to = 0;
    if (!indexAt(update.left, false, from) || !indexAt(update.right, true, to)) return;
    port.setClipRect(update);

    int32 kind = PGridDefinition::kNoGrid;
    double swing = 0.0;
    clip->getQuantizeSettings(kind, swing);
    const bool showSwing = !active && kind >= 1;

    // Extra width grows to the left: a width of 2 paints x and x - 1. A position that has no pixel
    // is skipped.
    auto line = [&](double ticks, const char* color, int32 width)
    {
        int32 x = 0;
        if (!ticksToPixel(viewer, ticks, x)) return;
        UPen pen(gridToolColor(color, 8));
        port.setPen(pen);
        for (int32 w = 0; w < width; ++w)
        {
            port.moveTo(Veltraxon::Point(x - w, update.top));
            port.lineTo(Veltraxon::Point(x - w, update.bottom));
        }
    };

    for (int64 index = from; index <= to; ++index)
    {
        double ticks = static_cast<double>(index) * unit;
        if (showSwing && (index & 1)) ticks += swing * 0.33333 * unit;
        // The unswung position is used for the edit and colour tests, since a swung one would miss
        // both the marks and the level units.
        const double exact = static_cast<double>(index) * unit;
        const bool marked = grid->hasVariationAtPpq(exact);
        const bool onBar = std::fmod(exact, barTicks) == 0.0;
        // The coarsest level from 2 to 6 whose unit divides the position.
        int32 coarsest = -1;
        for (int32 candidate = 2; candidate <= 6; ++candidate)
            if (std::fmod(exact, PGridDefinition::ticksOfLevel(candidate)) == 0.0)
            {
                coarsest = candidate;
                break;
            }
        // Coarser positions stand out more. At level 4 and outside bar lines, 480 ticks belongs to
        // level 2 and is major; 240 belongs to level 3 and is major from a spacing of 16 pixels,
        // else minor; 120 is minor or, when closer, detail. At level 5 the 480 line is three
        // levels coarser and becomes two pixels wide.
        const char* color = kMinorColor;
        int32 width = 1;
        if (!active)
            color = kDetailColor;
        else if (onBar)
        {
            color = marked ? kEditedColor : kMajorColor;
            // At level 0 every line is a bar line, so the double width would set nothing apart.
            width = level == 0 ? 1 : 2;
        }
        else if (marked)
            color = kEditedColor;
        else if (coarsest == level)
            color = spacing < 16.0 ? kDetailColor : kMinorColor;
        else if (coarsest == level - 1)
            color = spacing < 16.0 ? kMinorColor : kMajorColor;
        else if (coarsest == level - 2)
            color = kMajorColor;
        else if (coarsest >= 0 && coarsest < level - 2)
        {
            color = kMajorColor;
            width = 2;
        }
        line(ticks, color, width);

        // The finer helper lines and hidden edits below appear only in the viewer this tool is
        // attached to.
        if (!active) continue;
        // Up to level 5 a unit is longer than a 1/64 note and can hide edits inside it. Level 6
        // has no such room and gets a single half-way line when its lines are at least 128 pixels
        // apart.
        if (level <= 5)
        {
            // A spacing of 160 pixels gives three detail lines, 40 pixels apart.
            if (spacing >= 128.0)
                for (int32 quarter = 1; quarter < 4; ++quarter)
                    line(exact + unit * quarter / 4.0, kDetailColor, 1);
            // Makes edits at finer positions visible at a coarser zoom: with a unit of 120 ticks,
            // the offsets 30, 60 and 90 are checked, and only marked ones are drawn.
            if (isDragging() || spacing > 4.0)
                for (double inner = exact + kSixtyFourthTicks; inner < exact + unit;
                     inner += kSixtyFourthTicks)
                    if (grid->hasVariationAtPpq(inner)) line(inner, kEditedColor, 1);
        }
        else if (spacing >= 128.0)
            line(exact + unit / 2.0, kDetailColor, 1);
    }
}
