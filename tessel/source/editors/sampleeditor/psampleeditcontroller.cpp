/*
 * Connects one audio clip to the controls, tools and waveform view that edit it. Construction
 * fills the value container from the clip and only then registers with the clip. From there
 * changes arrive through update(): a changed clip goes to clipChanged(), which refreshes the
 * values, and a changed value goes to valueChanged(), which acts on the clip, the tool or the
 * view. The view is made later than the controller and may be missing, as may the clip and the
 * event, so methods test these pointers first. Zoom, scroll and content range all depend on the
 * viewer's sample domain and on the warp context built from the clip and its event.
 */
#include "editors/sampleeditor/psampleeditcontroller.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "audio/warp/twarpscale.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselecttool.h"
#include "editors/sampleeditor/pgriddefinitiontool.h"
#include "editors/sampleeditor/psampleviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/menus/umenu.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollbar.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// The cast picks the clip constructor: a bare nullptr would fit both the clip and the event
// overload and would not compile. Objects made here have no clip, event or context, which is one
// reason for the null tests throughout the class.
FClass PSampleEditController::classRecord(
    "PSampleEditController", &CmObject::classRecord,
    []() -> CmObject* { return new PSampleEditController(static_cast<PAudioClip*>(nullptr), nullptr); },
    sizeof(PSampleEditController), 0);

using Veltraxon::Rect;

namespace
{

constexpr const char8* kEditorGroup = "SampleEditor";
constexpr const char8* kProgramGroup = "PAudioEditor";

// The position in this list carries meaning: entry i stands for the clip's grid number i + 2, so
// "1/4" is grid 2 and "1/64" is grid 6. Reordering or inserting entries means changing
// quantizeGrid() and the clamps to 0..4 as well.
const char16* const kQuantizeTexts[] = {u"1/4", u"1/8", u"1/16", u"1/32", u"1/64", nullptr};
const char16* const kPresetTexts[] = {u"Drums", u"Plucked", u"Pads", u"Vocals", u"Mix", u"Solo", nullptr};
// The preset numbers of the list's entries.
constexpr int32 kPresetNumbers[] = {0, 1, 2, 3, 4, 6};

// Turns a preset number into a list position. Preset 6 gives position 5, "Solo"; preset 5 has no
// entry and falls back to position 4, "Mix", as does any other unlisted number.
int32 presetIndexOf(int32 preset)
{
    for (int32 i = 0; i < 6; ++i)
        if (kPresetNumbers[i] == preset) return i;
    return 4;
}

// Gives null when there is no defaults pool, so callers test the result before reading or writing
// preferences.
FDefaults* editorGroup(const char8* name)
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(name, 0, true) : nullptr;
}

// Clamping alone does not stop a NaN, because its comparisons are false and std::clamp hands it
// back. Callers therefore ask this first; zero and negative zooms pass here and are left to the
// clamp.
bool isUsableZoom(double zoom)
{
    return std::isfinite(zoom);
}

} // namespace

// ----- Construction -----

PSampleEditController::PSampleEditController(PAudioClip* clip, MEditContext* context)
    : MEditUnitController(context), clip(clip)
{
    build(context);
}

PSampleEditController::PSampleEditController(MAudioEvent* event, MEditContext* context)
    : MEditUnitController(context), clip(event ? event->getAudioClip() : nullptr), audioEvent(event)
{
    build(context);
}

// Shared by both constructors. The clip is retained for the controller's lifetime, and the
// destructor gives that reference back.
void PSampleEditController::build(MEditContext* context)
{
    if (clip) clip->retain();
    buildValues();
    if (clip)
    {
        // Registered after buildValues(), which may itself write to the clip: the controller is
        // not yet a dependent then, so those writes cannot reach clipChanged() while values are
        // still missing.
        clip->addDependent(this);
        clip->getGridDefinition(true);
        // Without a clip this stays false, which leaves the bars control disabled below.
        canWriteAttributes = clip->isEditable();
    }
    // The bars are written into the clip's audio file.
    values.setEnabledOf(kBarsTag, canWriteAttributes);
    watchHistory(context);
    // The grid definition tool, offered beside the others and drawn by the
    // viewer as a layer.
    gridTool = new PGridDefinitionTool;
    rangeTool = new PRangeSelectTool;
    addTool(rangeTool);
    warpTool = new PAudioWarpTool;
    addTool(warpTool);
    // The modes belong to the tool class, not to one tool: opening a sample editor sets them for
    // other warp tools too.
    PAudioWarpTool::setModeBits(PAudioWarpTool::kShowRatios | PAudioWarpTool::kShowDragTime, false);
    PAudioWarpTool::setModeBits(
        PAudioWarpTool::kAlwaysSnap | PAudioWarpTool::kCopyOnWrite | PAudioWarpTool::kRulerDeletes, true);
    // The starting tool has to agree with "selectWarpTool", which buildValues() set to 0.
    setTool(rangeTool);
    addTool(gridTool);
}

// Creates each value under its tag and sets it from the clip. It has to work without a clip too,
// when the switches are off and the lists stand at their first entry.
void PSampleEditController::buildValues()
{
    auto* scroll = new UScrollValue;
    scroll->setMax(10);
    values.addValue(scroll, this, kVerticalScrollTag, nullptr);

    const bool musical = clip && clip->isMusical();
    values.addBoolValue(this, kSyncTempoTag, "syncTempo")->setValue(musical ? 1 : 0);
    values.addBoolValue(this, kTransposeLockTag, "transposeLock")
        ->setValue(clip && clip->isTransposeLocked() ? 1 : 0);
    UValue* quantizeMode = values.addBoolValue(this, kQuantizeModeTag, "QuantizeMode");
    quantizeMode->setValue(0);
    if (clip && clip->isQuantizeUsed()) quantizeMode->setValue(1);
    values.addBoolValue(this, kSelectWarpToolTag, "selectWarpTool")->setValue(0);

    int64 unStretch = 0;
    // A clip that does not yet carry the attribute gets it, written as 0.
    if (clip && !clip->getInt("unStretch", unStretch)) clip->setInt("unStretch", 0);
    UValue* unStretchValue = values.addBoolValue(this, kUnStretchTag, "unStretch");
    unStretchValue->setEnabled(unStretch != 0);
    values.addBoolValue(this, kIsStretchedTag, "isStretched")->setValue(unStretch != 0 ? 1 : 0);

    int32 bars = 0;
    int32 beats = 0;
    if (clip) clip->getLengthInBars(bars, beats);
    values.addIntValue(1, 10000, this, kBarsTag, "bars")->setValue(bars);

    auto* presets = new UStringListValue(kPresetTexts);
    values.addValue(presets, this, kWarpPresetTag, "warpPreset");
    if (clip)
    {
        const int32 preset = clip->getStretchPreset();
        // A preset outside 0..6 is corrected in the clip itself, not just in the display. Preset 5
        // lies inside the range, so the clip keeps it while the list shows "Mix".
        if (preset < 0 || preset > 6) clip->setStretchPreset(4);
        presets->setValue(presetIndexOf(clip->getStretchPreset()));
    }

    int32 grid = kNoQuantizeGrid;
    double swing = 0.0;
    if (clip) clip->getQuantizeSettings(grid, swing);
    UValue* swingValue = values.addFloatValue(0.0f, 1.0f, this, kSwingTag, "swing");
    swingValue->setFloatValue(static_cast<float>(swing), false);
    swingValue->setEnabled(musical);
    auto* quantize = new UStringListValue(kQuantizeTexts);
    values.addValue(quantize, this, kQuantizeTag, "quantize");
    // Grid 4 selects entry 2, "1/16". Grids below 2 select the first entry and grid 7 the last;
    // the "not quantized" number 8 is tested first because the clamp would turn it into "1/64".
    quantize->setValue(grid == kNoQuantizeGrid ? 0 : std::clamp(grid - 2, 0, 4));
    // The grid has the last word: a clip without one shows quantizing as off even when
    // isQuantizeUsed() answered true above.
    if (grid == kNoQuantizeGrid) quantizeMode->setValue(0);

    // Reversing replaces the edited event's clip: without an event there is
    // nothing to replace.
    UValue* reverse = values.addBoolValue(this, kReverseAudioTag, "reverseAudio");
    reverse->setValue(0);
    reverse->setEnabled(audioEvent != nullptr);
}

PSampleEditController::~PSampleEditController()
{
    // The viewers outlive this part of the controller while the base lets
    // them go.
    for (int32 i = 0; i < countViewers(); ++i)
        if (GViewer* each = viewerAt(i); each && each->isA("PSampleViewer"))
            static_cast<PSampleViewer*>(each)->setSampleController(nullptr);
    // Cleared before the history and the clip are let go, so nothing called from here on can use
    // the viewer through this pointer.
    viewer = nullptr;
    unwatchHistory();
    if (clip)
    {
        clip->removeDependent(this);
        clip->releaseRef();
    }
    // A message still queued for this object would otherwise be delivered to freed memory.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    values.removeAllValues();
}

// Compares first because makeViewer() may have put a newer viewer in place; the end of an older
// one must not clear it.
void PSampleEditController::viewerGone(PSampleViewer* gone)
{
    if (viewer == gone) viewer = nullptr;
}

UScrollValue* PSampleEditController::getVerticalScrollValue() const
{
    // The cast relies on buildValues() having stored a UScrollValue under this tag.
    return static_cast<UScrollValue*>(values.findValueByTag(kVerticalScrollTag));
}

// The reverse of the list position set in buildValues(): entry 3, "1/32", gives grid 5. A result
// of 8 or more would mean "not quantized" or nothing at all, so it becomes grid 2.
int32 PSampleEditController::quantizeGrid()
{
    const int32 grid = values.getIntValueOf(kQuantizeTag) + 2;
    return grid >= 8 ? 2 : grid;
}

// ----- Times -----

double PSampleEditController::contextStartSamples() const
{
    // The start is expressed in the viewer's sample domain, so before a viewer exists the answer
    // is 0 whatever the context says.
    MEditContext* first = getFirstContext();
    if (!first || !viewer) return 0.0;
    return first->getStart().convertTo(viewer->getSampleDomain());
}

// Collects the clip's warp scale first and the event's stretch factor second. On false the context
// is left as it came in, and callers use their unconverted number. The force argument only
// overrides editing mode 1; it does not make up a conversion where neither scale nor factor
// applies.
bool PSampleEditController::createWarpContext(TWarpContext& context, bool force)
{
    if (isEditingModeOne() && !force) return false;
    if (!clip) return false;
    PAudioWarpScale* scale = clip->getAudioWarpScale();
    const double factor = audioEvent ? audioEvent->getStretchFactor() : 1.0;
    if (!scale && factor == 1.0) return false;
    if (scale) context.addScale(scale);
    if (factor != 1.0)
    {
        auto* stretch = new PWarpFactor(factor);
        context.addScale(stretch);
        // Gives up the reference from new; from here on the context alone answers for the scale.
        stretch->releaseRef();
    }
    if (MEditContext* first = getFirstContext()) context.setStart(first->getStart());
    if (viewer) context.setDomain(viewer->getSampleDomain());
    return true;
}

// Warps the distance from origin, not the position itself: with origin 10 and seconds 12, the
// context converts 2 and 10 is added back. Without a conversion the seconds return unchanged.
double PSampleEditController::clipToProject(double seconds, double origin, bool force)
{
    TWarpContext context;
    if (!createWarpContext(context, force)) return seconds;
    return origin + context.warp(seconds - origin);
}

double PSampleEditController::projectToClip(double seconds, double origin, bool force)
{
    TWarpContext context;
    if (!createWarpContext(context, force)) return seconds;
    return origin + context.unwarp(seconds - origin);
}

double PSampleEditController::clipToProjectTime(double clipSeconds)
{
    // The project time at which the clip's first sample would sound. An event at 20 s with offset
    // 3 s gives 17, so clip second 5 lies at 22 when nothing is warped. Without an event the clip
    // starts at 0.
    const double start = audioEvent ? audioEvent->getStart() - audioEvent->getOffset() : 0.0;
    return start + clipToProject(clipSeconds, 0.0, true);
}

double PSampleEditController::projectToClipTime(double projectSeconds)
{
    // Must use the same start as clipToProjectTime(), since the two are each other's inverse. The
    // start is subtracted before unwarping because the warp applies to time counted from the
    // clip's start.
    const double start = audioEvent ? audioEvent->getStart() - audioEvent->getOffset() : 0.0;
    return projectToClip(projectSeconds - start, 0.0, true);
}

// Writes the clip's warped extent and sample rate into the time editor's own scale, then picks the
// zoom that fits the clip. Does nothing until clip, viewer and time scale all exist.
void PSampleEditController::updateZoomRanges()
{
    if (!clip || !viewer) return;
    double length = static_cast<double>(clip->getFrameCount());
    TWarpContext warp;
    if (createWarpContext(warp, false)) length = warp.warp(length);
    MTimeEditController* owner = getTimeEditOwner();
    PTimeScale* scale = owner ? owner->getTimeScale() : nullptr;
    if (!scale) return;
    const TTimeDomain& domain = viewer->getSampleDomain();
    const double start = contextStartSamples();
    scale->setOrigin(TTime(domain, start));
    scale->setEnd(TTime(domain, start + length));
    const double rate = viewer->getSampleRate();
    scale->setSampleRate(rate);
    // The clip fills the viewer's frame (its content grows with the zoom).
    const int32 width = viewer->getFrameRect().getWidth();
    // Zoom is seconds per pixel: 441000 samples at 44100 Hz in 1000 pixels give 0.01, then held
    // within the scale's limits. The tests keep an empty frame or a zero rate out of the
    // divisions.
    if (width > 0 && length > 0.0 && rate > 0.0)
        scale->setZoom(std::clamp(length / rate / width, scale->getMinZoom(), scale->getMaxZoom()));
}

// Sets the scroll range to what the vertical zoom hides, shared among the channels, on either side
// of 0. A view 200 high at zoom 3 with two channels gives (600 - 200) / 4 = 100, a range of -100
// to 100.
void PSampleEditController::updateVerticalScrollRange(bool notify)
{
    UScrollValue* scroll = getVerticalScrollValue();
    if (!scroll) return;
    scroll->setLineStep(10);
    scroll->setPageStep(50);
    const int32 before = scroll->getValue();
    const int32 channels = clip && clip->getClusterObject() ? clip->getCluster()->getChannels() : 0;
    const double h = viewer ? viewer->getHeight() : 0;
    const double z = viewer ? viewer->getVerticalZoom() : 1.0;
    const double d = channels > 0 && isUsableZoom(z) ? (h * z - h) / (2.0 * channels) : 0.0;
    // Reached at zooms up to 1.0, where the waveform fits the view, and also without a clip
    // cluster or viewer. The range shrinks to 0, which drops any earlier scroll position.
    if (!(d > 0.0))
    {
        scroll->setMin(0);
        scroll->setMax(0);
        scroll->setValue(0);
    }
    else
    {
        scroll->setVisible(static_cast<int32>(h));
        scroll->setMin(static_cast<int32>(-d));
        scroll->setMax(static_cast<int32>(d));
        scroll->setValue(std::clamp(before, static_cast<int32>(-d), static_cast<int32>(d)));
    }
    // Announced only when the range forced the position to move, and only if the caller asked.
    if (notify && scroll->getValue() != before) scroll->changed(1);
}

// ----- The viewer -----

PSampleViewer* PSampleEditController::makeViewer(const Rect& frame)
{
    // Builds the viewer in a fixed order: the member first, because the range updates below work
    // through it, then the value scale, the time scale, and last the vertical scroll. Gives null
    // without a clip.
    if (!clip) return nullptr;
    auto* made = new PSampleViewer(clip, getFirstContext());
    made->setFrameRect(URect(0, 0, frame.right - frame.left, frame.bottom - frame.top), false);
    made->setSampleController(this);
    viewer = made;
    double zoom = kMinVerticalZoom;
    if (FDefaults* group = editorGroup(kEditorGroup))
    {
        group->getFloat("Vertical Zoom", zoom);
        int32 zero = 1;
        int32 half = 0;
        group->getInt("Show Zero Axis", zero);
        group->getInt("Show Half LevelAxis", half);
        made->setSampleFlag(PSampleViewer::kShowZeroAxis, zero != 0);
        made->setSampleFlag(PSampleViewer::kShowHalfLevelAxis, half != 0);
    }
    // Has to come before the clamp, which would let a NaN from the preferences through to the
    // scale.
    if (!isUsableZoom(zoom)) zoom = kMinVerticalZoom;
    auto* scale =
        new UScale(std::clamp(zoom, kMinVerticalZoom, kMaxVerticalZoom), kMinVerticalZoom, kMaxVerticalZoom);
    made->setValueScale(scale);
    scale->releaseRef();
    if (MTimeEditController* owner = getTimeEditOwner())
        if (PTimeScale* timeScale = owner->getTimeScale())
        {
            // Allows zooming in to 20 pixels per sample: at 44100 Hz the limit is 1/882000 s per
            // pixel. Set before updateZoomRanges(), which clamps to this limit.
            if (const float rate = clip->getSampleRate(); rate > 0.0f)
                timeScale->setMinZoom(1.0 / (rate * 20.0));
            timeScale->setDisplayFormat(TTimeDomain::kMusical);
        }
    // The zoom fits the clip to the frame the viewer is made for. Once added,
    // the time editor sizes the viewer to its scale's range: fitting after
    // that would only keep the zoom the editor had.
    updateZoomRanges();
    // The viewer works with a copy of the tool chosen in the editor.
    made->setFollowsTool(true);
    addViewer(made);
    // Needs the value scale set above, and has to precede the stored scroll position: until it
    // runs, a new controller's scroll value still has the maximum of 10 from buildValues().
    updateVerticalScrollRange(false);
    if (FDefaults* group = editorGroup(kEditorGroup))
    {
        int32 scroll = 0;
        if (group->getInt("Vertical Scroll", scroll)) values.setIntValueOf(kVerticalScrollTag, scroll);
    }
    return made;
}

UView* PSampleEditController::createViewFromNode(FViewNode* node)
{
    if (node && node->getName() == "SampleViewer")
    {
        const URect rect(node->getRect());
        PSampleViewer* made = makeViewer(rect);
        if (!made) return nullptr;
        // makeViewer() leaves the viewer at 0, 0; this moves it to the node's place.
        made->setFrameRect(rect, false);
        made->setAttachment(UView::kAttachAll);
        return made;
    }
    return MEditUnitController::createViewFromNode(node);
}

UView* PSampleEditController::createWorkView(const Rect& rect, int32 /*insetLeft*/, int32 /*rightX*/)
{
    PSampleViewer* made = makeViewer(rect);
    if (!made) return nullptr;
    made->setFrameRect(URect(rect), false);
    made->setAttachment(UView::kAttachAll);
    return made;
}

bool PSampleEditController::getContentStart(TTime& time)
{
    MEditContext* first = getFirstContext();
    if (!first) return false;
    time.setTime(first->getStart());
    return true;
}

bool PSampleEditController::getContentEnd(TTime& time)
{
    MEditContext* first = getFirstContext();
    // Unlike the start, the end needs the viewer for its sample domain and the clip for its
    // length. On false the time passed in is untouched.
    if (!first || !viewer || !clip) return false;
    double length = static_cast<double>(clip->getFrameCount());
    TWarpContext warp;
    if (createWarpContext(warp, false)) length = warp.warp(length);
    time.setTime(TTime(viewer->getSampleDomain(), contextStartSamples() + length));
    return true;
}

void PSampleEditController::setTool(GTool* tool)
{
    MEditUnitController::setTool(tool);
}

// ----- State -----

bool PSampleEditController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    // The key does not depend on the clip or event, so sample editors share one stored window
    // state.
    name.assign(kEditorGroup);
    number = 0;
    return true;
}

bool PSampleEditController::storeAttributes(FAttributes& attributes)
{
    // Without a viewer both axes are stored as off, while the zoom is left out altogether.
    // restoreAttributes() must read the same key spellings.
    attributes.setInt("Show Zero Axis", viewer && viewer->showsZeroAxis() ? 1 : 0);
    attributes.setInt("Show HalfLevel Axis", viewer && viewer->showsHalfLevelAxis() ? 1 : 0);
    if (viewer && viewer->getValueScale()) attributes.setFloat("Vertical Zoom", viewer->getVerticalZoom());
    attributes.setInt("Vertical Scroll", static_cast<int64>(values.getIntValueOf(kVerticalScrollTag)));
    return true;
}

bool PSampleEditController::restoreAttributes(FAttributes& attributes)
{
    int32 flag = 0;
    if (viewer && attributes.getInt("Show Zero Axis", flag))
        viewer->setSampleFlag(PSampleViewer::kShowZeroAxis, flag != 0);
    if (viewer && attributes.getInt("Show HalfLevel Axis", flag))
        viewer->setSampleFlag(PSampleViewer::kShowHalfLevelAxis, flag != 0);
    double zoom = 0.0;
    // A project file may carry any number: a non-finite zoom is ignored, the
    // others kept within the scale's limits.
    if (viewer && attributes.getFloat("Vertical Zoom", zoom) && isUsableZoom(zoom))
        if (UScale* scale = viewer->getValueScale())
        {
            scale->setZoom(std::clamp(zoom, kMinVerticalZoom, kMaxVerticalZoom));
            viewer->setValueScale(scale);
            updateVerticalScrollRange(false);
        }
    // Restored after the zoom, because the zoom decides the range this is clamped to. With a range
    // of -100 to 100, a stored 250 becomes 100.
    int32 scroll = 0;
    if (attributes.getInt("Vertical Scroll", scroll))
        if (UScrollValue* value = getVerticalScrollValue())
            value->setValue(std::clamp(scroll, value->getMin(), value->getMax()));
    return true;
}

void PSampleEditController::saveDefaults()
{
    FDefaults* group = editorGroup(kEditorGroup);
    // Without a viewer there is no display state to save, and the preferences keep their earlier
    // entries. The keys must stay as makeViewer() reads them.
    if (!group || !viewer) return;
    if (viewer->getValueScale()) group->setFloat("Vertical Zoom", viewer->getVerticalZoom());
    group->setInt("Show Zero Axis", viewer->showsZeroAxis() ? 1 : 0);
    group->setInt("Show Half LevelAxis", viewer->showsHalfLevelAxis() ? 1 : 0);
    group->setInt("Vertical Scroll", values.getIntValueOf(kVerticalScrollTag));
}

void PSampleEditController::zoomToEvent()
{
    MTimeEditController* owner = getTimeEditOwner();
    if (!owner || !audioEvent) return;
    const double start = audioEvent->getStart();
    owner->setVisibleRange(TTime(TTimeDomain::secondsDomain, start),
                           TTime(TTimeDomain::secondsDomain, start + audioEvent->getLength()), true, false,
                           0);
}

void PSampleEditController::zoomToEventOnOpen()
{
    if (!audioEvent) return;
    if (FDefaults* group = editorGroup(kEditorGroup)) group->setFloat("Window Zoom Factor", -2.0);
    zoomToEvent();
}

// ----- Values and lookups -----

UValue* PSampleEditController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "autoScrollButton") == 0 || std::strcmp(name, "snapZeroCrossing") == 0)
    {
        // The owner asks its units, this one among them, for what it does
        // not know itself.
        if (askingOwner) return nullptr;
        MTimeEditController* owner = getTimeEditOwner();
        if (!owner) return nullptr;
        // Set just for the length of the owner's call: the nested request ends at the test above
        // with null instead of going round for ever.
        askingOwner = true;
        UValue* found = owner->findValue(name);
        askingOwner = false;
        return found;
    }
    // The editor's own values come first and so hide base class values of the same name.
    if (UValue* own = values.findValue(name)) return own;
    return MEditUnitController::findValue(name);
}

// Sorts notices by sender. History, clip and own value changes end here; a change of the first
// context refits the zoom and still goes on to the base, as does everything unrecognised.
void PSampleEditController::update(CmObject* sender, int32 code)
{
    if (sender && sender == watchedHistory)
    {
        followEventClip();
        return;
    }
    // What changed is read from the clip's flags, not from the code. Code 2 is kept out and goes
    // to the base.
    if (sender && sender == clip && code != 2)
    {
        clipChanged(static_cast<int32>(clip->getFlags()));
        return;
    }
    // The membership test matters because this object may hear from UValues outside its container,
    // whose tags could coincide with the ones here.
    if (sender && code != 2 && sender->isA("UValue") &&
        values.indexOfValue(static_cast<UValue*>(sender)) >= 0)
    {
        valueChanged(static_cast<UValue*>(sender));
        return;
    }
    if (viewer && sender && sender->isA("MEditContext") && sender == getFirstContext()) updateZoomRanges();
    MEditUnitController::update(sender, code);
}

void PSampleEditController::valueChanged(UValue* value)
{
    switch (value->getTag())
    {
    case kVerticalScrollTag:
        if (viewer) viewer->invalidate();
        break;
    case kSelectWarpToolTag:
        // The value switches between these two tools only; the grid definition tool is not reached
        // through it.
        setTool(value->getValue() >= 1 ? static_cast<GTool*>(warpTool) : static_cast<GTool*>(rangeTool));
        if (viewer) viewer->invalidate();
        break;
    case kBarsTag:
        applyBars(value->getValue());
        break;
    default:
        applyToClips(value);
        break;
    }
}

// Brings the values in line with the clip, one block per mask bit. The transpose lock and the
// viewer are refreshed whatever the mask says.
void PSampleEditController::clipChanged(int32 mask)
{
    if (!clip) return;
    if (mask & 0x4)
        if (MTimeEditController* owner = getTimeEditOwner()) owner->refreshViews(true);
    if (mask & 0x20)
    {
        const bool musical = clip->isMusical();
        values.setIntValueOf(kSyncTempoTag, musical ? 1 : 0);
        values.setEnabledOf(kQuantizeModeTag, musical);
        values.setEnabledOf(kQuantizeTag, musical);
        values.setEnabledOf(kSwingTag, musical && values.getIntValueOf(kQuantizeModeTag) != 0);
    }
    if (mask & PAudioClip::kClipStretchChanged)
        values.setIntValueOf(kWarpPresetTag, presetIndexOf(clip->getStretchPreset()));
    values.setIntValueOf(kTransposeLockTag, clip->isTransposeLocked() ? 1 : 0);
    if (mask & 0x200000)
    {
        int32 grid = kNoQuantizeGrid;
        double swing = 0.0;
        clip->getQuantizeSettings(grid, swing);
        values.setIntValueOf(kQuantizeModeTag, grid != kNoQuantizeGrid ? 1 : 0);
        // When the clip is not quantized, the list and swing keep their last settings and only the
        // mode goes off.
        if (grid != kNoQuantizeGrid)
        {
            // Grid 5 selects entry 3. The list is left alone when it already stands for the clip's
            // grid.
            if (quantizeGrid() != grid) values.setIntValueOf(kQuantizeTag, std::clamp(grid - 2, 0, 4));
            values.setFloatValueOf(kSwingTag, static_cast<float>(swing));
        }
        if (viewer) viewer->invalidate();
    }
    // Runs after the grid block on purpose to be kept in mind: if both bits are set, the tab count
    // decides the quantize mode, not the grid.
    if (mask & 0x10000)
    {
        // The warp scale changed: a scale of at least three tabs is a warped
        // clip, quantized or (bit 0x1000000) stretched by hand.
        PAudioWarpScale* scale = clip->getAudioWarpScale();
        if (!scale || scale->getTabCount() < 3)
        {
            values.setIntValueOf(kQuantizeModeTag, 0);
            values.setEnabledOf(kUnStretchTag, false);
            values.setIntValueOf(kIsStretchedTag, 0);
        }
        else if (!(mask & 0x1000000))
        {
            // The stretched state is left as it was; only the branches beside this one change it.
            values.setIntValueOf(kQuantizeModeTag, 1);
        }
        else
        {
            values.setEnabledOf(kUnStretchTag, true);
            values.setIntValueOf(kIsStretchedTag, 1);
        }
    }
    if (mask & PAudioClip::kClipGridChanged)
    {
        int32 bars = 0;
        int32 beats = 0;
        clip->getLengthInBars(bars, beats);
        values.setIntValueOf(kBarsTag, bars);
    }
    if (viewer) viewer->update(clip, 1);
}

// ----- Messages -----

bool PSampleEditController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        MTimeEditController* owner = getTimeEditOwner();
        // While the owner has this state bit set, idle messages are answered here and the base
        // does no idle work.
        if (owner && (owner->getStateFlags() & 0x2)) return GCommandManager::answer(message, 1);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("ModelCompare"))
    {
        CmObject* model = message.getObject("Model");
        // Compares identity, not content: a copy of the clip does not count as the same model, and
        // a message without a model is answered 0.
        const bool same = model && (model == clip || model == audioEvent);
        return GCommandManager::answer(message, same ? 1 : 0);
    }
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
    {
        // "CanInterpret" runs the same code as a pure query. An answer of 0 means the action is
        // not known here and goes to the base; -1 means known but not possible now, and stops
        // here.
        const int32 answer = interpretAction(message, !interpret);
        if (answer != 0) return GCommandManager::answer(message, answer);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("MenuSelect"))
    {
        int64 tag = 0;
        // The message's getInt answers 0 on success, the opposite of the attributes' getInt, which
        // is tested as true. Testing it the same way would break the menu.
        if (message.getInt("Tag", tag) == 0 && viewer && (tag == kZeroAxisItem || tag == kHalfLevelAxisItem))
        {
            const uint32 bit =
                tag == kZeroAxisItem ? PSampleViewer::kShowZeroAxis : PSampleViewer::kShowHalfLevelAxis;
            viewer->setSampleFlag(bit, (viewer->getSampleFlags() & bit) == 0);
            viewer->invalidate();
            return GCommandManager::answer(message, 1);
        }
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("ContextMenu"))
    {
        // The base goes first so that its own items stand above the ones appended next. Its answer
        // is returned unchanged.
        const bool answer = MEditUnitController::notify(message);
        fillContextMenu(message);
        return answer;
    }
    return MEditUnitController::notify(message);
}

int32 PSampleEditController::interpretAction(FMessage& message, bool queryOnly)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return 0;
    auto& action = *static_cast<GAction*>(object);
    // text8() may be null, and building a std::string from a null pointer is undefined, hence the
    // empty fallback.
    const std::string category = action.getCategory().text8() ? action.getCategory().text8() : "";
    const std::string name = action.getName().text8() ? action.getName().text8() : "";
    if (category == "Zoom" && name == "Zoom to Event")
    {
        if (!audioEvent || !getRoot()) return -1;
        if (!queryOnly) zoomToEvent();
        return 1;
    }
    // The media commands belong to the pool and the browser.
    if (category == "Media") return 0;
    return 0;
}

void PSampleEditController::fillContextMenu(FMessage& message)
{
    CmObject* object = message.getObject("ContextMenu");
    // The menu may come under either name; a message with neither, or with some other object, is
    // left alone.
    if (!object) object = message.getObject("Menu");
    if (!object || !object->isA("UMenu")) return;
    auto* menu = static_cast<UMenu*>(object);
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    auto* elements = new UMenu(AudioViewTexts::elements.getText());
    // The item tags are the ones that notify() handles under "MenuSelect". The check marks below
    // are read when the menu is built, so each opening shows the current axes.
    UCommandMenuItem* zero =
        elements->addCommandItem(AudioViewTexts::zeroAxis.getText(), kZeroAxisItem, this);
    UCommandMenuItem* half =
        elements->addCommandItem(AudioViewTexts::halfLevelAxis.getText(), kHalfLevelAxisItem, this);
    if (zero) zero->setChecked(viewer && viewer->showsZeroAxis());
    if (half) half->setChecked(viewer && viewer->showsHalfLevelAxis());
    menu->addItem(elements);
}

// ----- The editor constructor -----

PSampleEditorConstructor::PSampleEditorConstructor()
    : MTimeEditorConstructor("MAudioEvent", &PSampleEditorConstructor::createSampleEditors,
                             "PSampleEditController", "audio")
{
}

bool PSampleEditorConstructor::canEdit(CmObject* object)
{
    return object && object->isA("MAudioEvent");
}

bool PSampleEditorConstructor::openEditors(const CmContainer&, CmContainer&)
{
    return false;
}

// Takes the first context owned by an audio event and ignores later ones. If there is none, it
// answers false and adds nothing to out.
bool PSampleEditorConstructor::createSampleEditors(const CmContainer& contexts, CmContainer& out)
{
    CmIterator* iterator = contexts.newIterator();
    MEditContext* found = nullptr;
    while (!found && !iterator->done())
        if (CmObject* object = iterator->next(); object && object->isA("MEditContext"))
            if (MEvent* owner = static_cast<MContext*>(object)->getOwner();
                owner && owner->isA("MAudioEvent"))
                found = static_cast<MEditContext*>(object);
    delete iterator;
    if (!found) return false;
    // The cast holds because the loop accepts a context only after checking that its owner is an
    // MAudioEvent.
    out.add(new PSampleEditController(static_cast<MAudioEvent*>(found->getOwner()), found));
    return true;
}

void PSampleEditController::registerSampleEditor()
{
    // Makes a second call harmless: without the flag the registry would be given another
    // constructor for the same events.
    static bool registered = false;
    if (registered) return;
    registered = true;
    MEditorConstructor::registerConstructor(new PSampleEditorConstructor);
    if (FDefaults* group = editorGroup(kProgramGroup))
    {
        group->initInt("Snap State", 0);
        group->initInt("Show Zero Axis", 1);
        group->initInt("Show Half LevelAxis", 0);
        group->initFloat("Vertical Zoom", kMinVerticalZoom);
        group->initInt("Vertical Scroll", 0);
    }
}

namespace
{

// Exists for the effect of its constructor; nothing refers to the object by name.
FInitializer sampleEditorInitializer(&PSampleEditController::registerSampleEditor, "PSampleEditController",
                                     "MEditorConstructor");

} // namespace
