/*
 * Keeps one pair of audio events, a left event and its next partner, on show in the crossfade
 * window and turns changes of the window's controls into edits of their fades. Control values
 * report to update, which picks the handler by tag; refreshValues runs the other way and writes
 * the model into the values with the refreshing flag set, so that its own writes are not taken for
 * edits. setCrossfade is where a new pair enters: it rebinds the values, refreshes, zooms and
 * rebuilds the candidate lists, in that order. Model changes lead to validateEvents, which finds
 * the pair again or chooses another. The window class reuses a window that is already open, and
 * the factory opens it for fade editor targets.
 */
#include "editors/audio/pcrossfadeeditor.h"

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ufloatvalue.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/audio/pcrossfadecurvecontroller.h"
#include "editors/audio/pdbvalue.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/mtimeview.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/tools/gtool.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uscale.h"
#include "gui/windows/udesktop.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditvalues.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace
{

const UTranslatedString& crossfadeTitle = AudioViewTexts::crossfadeTitle;
const UTranslatedString crossfadePresetCategory(u"NewCrossfade");

// One slot shared by all windows and not held. verifyView fills it while a description is being
// built, and the window constructor clears it before building and reads it straight after, so that
// a view of an earlier window is not given the focus.
UView* gFocusView = nullptr;

MAudioEvent* asAudioEvent(CmObject* object)
{
    // Null for a null object as well as for one of another class, so callers can pass whatever a
    // node or a selection hands out and test once.
    return object && object->isA("MAudioEvent") ? static_cast<MAudioEvent*>(object) : nullptr;
}

// Whether the event still lies in the node.
bool nodeHolds(MDataNode* node, MEvent* event)
{
    // Compares addresses and never reads the event, so it can be asked about a pointer whose event
    // may have left the node. validateEvents depends on that: it asks here before it calls a
    // method of the event.
    if (!node || !event) return false;
    for (int32 i = 0; i < node->count(); ++i)
        if (node->eventAt(i) == event) return true;
    return false;
}

// The project window's event view: the first unit's time view of the
// window that shows the root's document.
MTimeView* projectEventView(MRoot* root)
{
    CmObject* document = root ? static_cast<CmObject*>(root->getDocument()) : nullptr;
    // Each link of this chain may be missing (no document, no window, a controller of another
    // kind), and a null then passes through to the end. Callers take a null view to mean that
    // there is no project selection to work with.
    UWindow* window = document ? UDesktop::findWindowForModel("UWindow", document) : nullptr;
    CmObject* controller = window ? window->getController() : nullptr;
    if (!controller || !controller->isA("MTimeEditController")) return nullptr;
    auto* editor = static_cast<MTimeEditController*>(controller);
    GEditUnitController* unit = editor->countUnits() > 0 ? editor->getUnitAt(0) : nullptr;
    // Viewers are asked for by index until a null answer ends the list. Without a unit the loop
    // body does not run at all.
    for (int32 i = 0; unit; ++i)
    {
        GViewer* viewer = unit->viewerAt(i);
        if (!viewer) break;
        if (viewer->isA("MTimeView")) return static_cast<MTimeView*>(viewer);
    }
    return nullptr;
}

bool selectionHolds(GSelection* selection, const CmObject* object)
{
    return selection && object && selection->containsIdentical(object);
}

} // namespace

// ---------------------------------------------------------------------------
// PCFEditCandidate

PCFEditCandidate::PCFEditCandidate(MContext* context, MAudioEvent* left, MAudioEvent* right)
    : context(context), left(left), right(right)
{
    // The context is held, the two events are plain pointers. A candidate is therefore good only
    // as long as its events are, and setCrossfade builds the lists again whenever the pair
    // changes.
    if (context) context->retain();
}

// The attribute base starts empty and is filled by hand below, because entries marked with
// kEntryFlag2 must not travel to the copy. The other entries are cloned, so changing a value in
// the copy leaves the original alone.
PCFEditCandidate::PCFEditCandidate(const PCFEditCandidate& other)
    : CmObject(other), FAttributeList(), context(other.context), left(other.left), right(other.right)
{
    if (context) context->retain();
    const CmArray* source = other.getArray();
    for (int32 i = 0; source && i < source->count(); ++i)
    {
        auto* entry = static_cast<FIntIDAttribute*>(source->at(i));
        if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
        CmObject* copy = entry->clone();
        // A clone the list refuses has no other owner and has to be released here, or it would
        // leak.
        if (copy && !list().add(copy)) copy->releaseRef();
    }
}

PCFEditCandidate::~PCFEditCandidate()
{
    if (context) context->releaseRef();
}

// Two candidates are equal when context, left and right are the same objects; their attributes
// play no part. The same two events reached through two different context objects count as
// different.
bool PCFEditCandidate::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("PCFEditCandidate")) return false;
    auto* candidate = static_cast<const PCFEditCandidate*>(other);
    return candidate->context == context && candidate->left == left && candidate->right == right;
}

// An absent attribute reads as 0.0, the same as a stored zero. A caller that must tell them apart
// has to look for the entry itself.
double PCFEditCandidate::getValue(uint32 id) const
{
    FIntIDAttribute* entry = find(id);
    return entry ? entry->getFloat() : 0.0;
}

// ---------------------------------------------------------------------------
// MCrossfadeEditUnitController: construction and state

MCrossfadeEditUnitController::MCrossfadeEditUnitController(MAudioEvent* left, MEditContext* context)
    : MEditUnitController(context), leftEvent(left)
{
    // rebuildCandidates adds newly made candidates without releasing them, so the lists have to
    // own their entries and let them go in removeAll.
    editCandidates.ownership = 1;
    trackCandidates.ownership = 1;
    values = new UValueContainer;
    rightEvent = left ? left->getNextPartner() : nullptr;
    if (leftEvent && leftEvent->isCrossfadeSymmetric() && context)
        MAudioEditInterpreter::fitFadesToOverlap(context, leftEvent);
    setUnitFlags(getUnitFlags() | 2 | kRebuildCandidates);
    // The values come first: readSettings fetches them by tag and uses them without a null test.
    createValues();
    readSettings();
    // The unit takes over the tool.
    addTool(new GSelectTool);
    // There may be no previewer, which is why its uses test for null. The reference obtained here
    // is given back in the destructor, after this unit has stopped listening to its subject.
    previewer = findAudioPreviewer();
    if (previewer)
        if (CmObject* subject = previewer->getSubject()) subject->addDependent(this);
    UController::instance().addIdleClient(this);
    bindLengthValues();
    if (leftEvent && rightEvent)
        refreshValues(true);
    else
        setAllEnabled(false);
    // Edits before the first idle pass act on the lists as they are now; that
    // pass builds them again once the project window's selection settled.
    rebuildCandidates();
}

// The order matters. The settings are read out of the values, so they are written before the
// values are released; idle calls and pending messages are cancelled before the members they would
// use disappear.
MCrossfadeEditUnitController::~MCrossfadeEditUnitController()
{
    writeSettings();
    UController::instance().removeIdleClient(this);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (presetController) presetController->releaseRef();
    if (fadeOutCurveController) fadeOutCurveController->releaseRef();
    if (fadeInCurveController) fadeInCurveController->releaseRef();
    if (previewer)
    {
        if (CmObject* subject = previewer->getSubject()) subject->removeDependent(this);
        // The previewer is shared, so it is stopped only while it plays for this unit. Another
        // client's playback goes on, but a client pointer to this unit must not stay behind.
        if (previewer->getClient() == this)
        {
            previewer->stop();
            previewer->setClient(nullptr);
        }
        previewer->release();
    }
    // A length value that somebody else still holds outlives the release of the container below.
    // Detaching it first keeps it from pointing at an event and a context it no longer has a claim
    // to.
    for (int32 tag : {kLeftLength, kRightLength})
        if (UValue* value = getValue(tag); value && value->isA("MRelativeTimeValue"))
            static_cast<MRelativeTimeValue*>(value)->detach();
    values->releaseRef();
    editCandidates.removeAll();
    trackCandidates.removeAll();
}

tresult MCrossfadeEditUnitController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IPresetStorage::iid))
    {
        // The reference belongs to the caller, who has to release it, as with any interface handed
        // out by queryInterface.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return MEditUnitController::queryInterface(iid, obj);
}

// Handlers and refreshValues fetch these values by tag and mostly cast them without a test. A tag
// must therefore exist here with a class that suits those casts: the position and roll values have
// to be time values, for instance, and the volumes PDbValue. The names are what findValue looks up
// when the views are built.
void MCrossfadeEditUnitController::createValues()
{
    auto plain = [this](int32 tag, const char8* name) { values->addBoolValue(this, tag, name); };
    MContext* context = getEditContext();
    plain(kZoomToFade, "zoomToFade");
    plain(kAutoZoomToFade, "autoZoomToFade");
    plain(kPrevFade, "prevFade");
    plain(kNextFade, "nextFade");
    values->addValue(new MRelativeTimeValue(leftEvent, context, MRelativeTimeValue::kFadeOut, false), this,
                     kLeftLength, "leftLength");
    values->addValue(new MRelativeTimeValue(rightEvent, context, MRelativeTimeValue::kLength, false), this,
                     kRightLength, "rightLength");
    for (auto [tag, name] : {std::pair{kLeftSlider, "leftSlider"}, std::pair{kRightSlider, "rightSlider"}})
        if (UValue* slider = values->addIntDefValue(0, kSliderMaximum, 0, this, tag, name))
            slider->setEditBracketing(true);
    values->addValue(new PDbValue(-60.0f, 24.0f), this, kLeftVolume, "leftVolume");
    values->addValue(new PDbValue(-60.0f, 24.0f), this, kRightVolume, "rightVolume");
    // The overlap values are percentages of the fade, while the events store the splice point as a
    // fraction: 50 here stands for a stored 0.5.
    values->addFloatDefValue(0.0f, 100.0f, 50.0f, this, kLeftOverlap, "leftOverlap");
    values->addFloatDefValue(0.0f, 100.0f, 50.0f, this, kRightOverlap, "rightOverlap");
    plain(kCurvesLinked, "curvesLinked");
    plain(kEqualPower, "equalPower");
    plain(kNudgeFadeOutLeft, "nudgeFadeOutLeft");
    plain(kNudgeFadeOutRight, "nudgeFadeOutRight");
    plain(kNudgeFadeInLeft, "nudgeFadeInLeft");
    plain(kNudgeFadeInRight, "nudgeFadeInRight");
    const TTimeDomain seconds = TTimeDomain::secondsDomain;
    values->addValue(new TTimeValue(seconds), this, kFadeOutPos, "fadeOutPos");
    values->addValue(new TTimeValue(seconds), this, kFadeInPos, "fadeInPos");
    values->addValue(new TDiffTimeValue(seconds, 0.0, 0.0), this, kSpliceOffset, "spliceOffset");
    plain(kNudgeModeMoveAudio, "nudgeModeMoveAudio");
    getValue(kNudgeModeMoveAudio)->setValue(1);
    plain(kNudgeModeMoveFade, "nudgeModeMoveFade");
    plain(kSymmetric, "symmetric");
    plain(kPreviewFadeOut, "previewFadeOut");
    plain(kPreviewCrossfade, "previewCrossfade");
    plain(kPreviewFadeIn, "previewFadeIn");
    plain(kUsePreRoll, "usePreRoll");
    plain(kUsePostRoll, "usePostRoll");
    for (auto [tag, name] : {std::pair{kPreRoll, "preRoll"}, std::pair{kPostRoll, "postRoll"}})
    {
        auto* roll = new TPrerollValue(seconds);
        roll->setMaxTime(TTime(seconds, 30.0));
        values->addValue(roll, this, tag, name);
    }
    plain(kAsDefault, "asDefault");
    plain(kRecallDefault, "recallDefault");
    plain(kSelectionFollows, "selectionFollows");
    values->addValue(new UZoomValue(1.0, 15), this, kDataZoom, "dataZoom");
    plain(kOk, "ok");
}

// A key that is missing from the pool leaves its value as createValues made it, because the
// getters' answer is tested before anything is set.
void MCrossfadeEditUnitController::readSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    for (auto [tag, key] : {std::pair{kUsePreRoll, "usePreRoll"}, std::pair{kUsePostRoll, "usePostRoll"},
                            std::pair{kSelectionFollows, "selectionFollows"}})
    {
        int32 number = 0;
        if (pool->getInt(kSettingsGroup, key, number)) getValue(tag)->setValue(number);
    }
    for (auto [tag, key] : {std::pair{kPreRoll, "preRoll"}, std::pair{kPostRoll, "postRoll"}})
    {
        double seconds = 0.0;
        if (pool->getFloat(kSettingsGroup, key, seconds))
            static_cast<TTimeValue*>(getValue(tag))->setSeconds(seconds, false);
    }
    int32 zoom = 0;
    if (pool->getInt(kSettingsGroup, "Data Zoom", zoom)) getValue(kDataZoom)->setValue(zoom);
}

void MCrossfadeEditUnitController::writeSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    pool->setInt(kSettingsGroup, "usePreRoll", getValue(kUsePreRoll)->getValue());
    pool->setInt(kSettingsGroup, "usePostRoll", getValue(kUsePostRoll)->getValue());
    // The rolls are stored in seconds, so the stored number does not depend on the time format a
    // value happens to display.
    pool->setFloat(kSettingsGroup, "preRoll", static_cast<TTimeValue*>(getValue(kPreRoll))->getSeconds());
    pool->setFloat(kSettingsGroup, "postRoll", static_cast<TTimeValue*>(getValue(kPostRoll))->getSeconds());
    pool->setInt(kSettingsGroup, "selectionFollows", getValue(kSelectionFollows)->getValue());
}

UValue* MCrossfadeEditUnitController::getValue(int32 tag) const
{
    return values->findValueByTag(tag);
}

MContext* MCrossfadeEditUnitController::getEditContext() const
{
    return getFirstContext();
}

// OK is left out so that the window can still be closed with its button when there is no crossfade
// to edit.
void MCrossfadeEditUnitController::setAllEnabled(bool enabled)
{
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i); value && value->getTag() != kOk)
            value->setEnabled(enabled);
}

// The length values keep an event and a context of their own, so this has to follow each change of
// either. With one of them missing the value is detached instead of going on with the former pair.
void MCrossfadeEditUnitController::bindLengthValues()
{
    MContext* context = getEditContext();
    auto bind = [&](int32 tag, MAudioEvent* event)
    {
        UValue* value = getValue(tag);
        if (!value || !value->isA("MRelativeTimeValue")) return;
        auto* relative = static_cast<MRelativeTimeValue*>(value);
        if (event && context)
            relative->setEventAndContext(event, context);
        else
            relative->detach();
    };
    bind(kLeftLength, leftEvent);
    bind(kRightLength, rightEvent);
}

double MCrossfadeEditUnitController::fadeOutSpan(MContext* context, MAudioEvent* left)
{
    if (!context || !left) return 0.0;
    // The length is measured back from the event's end, hence the tail conversion. The result is a
    // duration in seconds, not a position.
    return context->tailLengthToSeconds(left, left->getFadeOutLength());
}

double MCrossfadeEditUnitController::fadeInSpan(MContext* context, MAudioEvent* right)
{
    if (!context || !right) return 0.0;
    // The conversion answers a position on the time line, so the event's start is taken off to get
    // a duration. An event that starts at 10.0 s with its fade-in ending at 10.25 s gives 0.25.
    return context->headPositionToSeconds(right, right->getFadeInLength()) - context->getEventStart(right);
}

int32 MCrossfadeEditUnitController::sliderPosition(double span)
{
    // Written as a negated comparison so that a NaN span lands here too, together with zero and
    // negative ones, and never reaches the logarithm.
    if (!(span > 0.0)) return 0;
    // The scale is logarithmic in milliseconds: 1 ms gives 0, 10 ms gives kSliderScale, 100 ms
    // twice that. Spans under 1 ms have a negative logarithm and are clamped to 0; clamping before
    // the cast also keeps very long spans within int32.
    const double position = std::trunc(kSliderScale * std::log10(span * 1000.0));
    return static_cast<int32>(std::clamp(position, 0.0, static_cast<double>(kSliderMaximum)));
}

// The inverse of sliderPosition, apart from the fraction truncated there. Position 0 means no fade
// at all instead of the 1 ms the formula would give; a position equal to kSliderScale gives 10 /
// 1000 = 0.01 s.
double MCrossfadeEditUnitController::sliderSpan(int32 position)
{
    if (position <= 0) return 0.0;
    return std::pow(10.0, position / kSliderScale) / 1000.0;
}

bool MCrossfadeEditUnitController::getSplicePointTime(double& seconds) const
{
    MContext* context = getEditContext();
    if (!leftEvent || !rightEvent || !context) return false;
    // The splice fraction counts back from the end of the left event: with an end at 12.0 s, a
    // fade of 2.0 s and a fraction of 0.25 the point lies at 11.5 s. When the answer is false,
    // seconds is left untouched.
    seconds =
        context->getEventEnd(leftEvent) - leftEvent->getFadeOutSplice() * fadeOutSpan(context, leftEvent);
    return true;
}

// ---------------------------------------------------------------------------
// Refresh

void MCrossfadeEditUnitController::refresh()
{
    refreshValues(true);
}

void MCrossfadeEditUnitController::refreshValues(bool curves)
{
    MContext* context = getEditContext();
    if (!leftEvent || !rightEvent || !context) return;
    // While this is set, update passes value notices to the base class instead of treating them as
    // edits. It has to be cleared on every way out; a return added between here and the reset
    // would leave the controls without effect.
    refreshing = true;
    if (UValue* value = getValue(kLeftLength); value && value->isA("MRelativeTimeValue"))
        static_cast<MRelativeTimeValue*>(value)->setSpan(leftEvent->getFadeOutLength());
    if (UValue* value = getValue(kRightLength); value && value->isA("MRelativeTimeValue"))
        static_cast<MRelativeTimeValue*>(value)->setSpan(rightEvent->getFadeInLength());
    static_cast<PDbValue*>(getValue(kLeftVolume))->setGain(leftEvent->getVolume());
    static_cast<PDbValue*>(getValue(kRightVolume))->setGain(rightEvent->getVolume());
    if (leftEvent->isCrossfadeSymmetric()) MAudioEditInterpreter::fitFadesToOverlap(context, leftEvent);
    getValue(kSymmetric)->setValue(leftEvent->isCrossfadeSymmetric() ? 1 : 0);
    const double outSpan = fadeOutSpan(context, leftEvent);
    const double inSpan = fadeInSpan(context, rightEvent);
    getValue(kLeftSlider)->setValue(sliderPosition(outSpan));
    getValue(kRightSlider)->setValue(sliderPosition(inSpan));
    const double outSplice = leftEvent->getFadeOutSplice();
    const double inSplice = rightEvent->getFadeInSplice();
    getValue(kLeftOverlap)->setFloatValue(static_cast<float>(outSplice * 100.0), false);
    getValue(kRightOverlap)->setFloatValue(static_cast<float>(inSplice * 100.0), false);
    // The fade-out fraction counts back from the left event's end, the fade-in fraction forward
    // from the right event's start. With a left end at 10.0 s, a right start at 8.0 s, spans of
    // 2.0 s and fractions of 0.25 and 0.75, both positions are 9.5 s and the splice offset is
    // zero.
    const double outPos = context->getEventEnd(leftEvent) - outSpan * outSplice;
    const double inPos = context->getEventStart(rightEvent) + inSpan * inSplice;
    static_cast<TTimeValue*>(getValue(kFadeOutPos))->setSeconds(outPos, false);
    static_cast<TTimeValue*>(getValue(kFadeInPos))->setSeconds(inPos, false);
    auto* offset = static_cast<TDiffTimeValue*>(getValue(kSpliceOffset));
    const TTimeDomain domain = offset->getDomain();
    // Both times are converted from seconds into the domain the offset value currently displays,
    // which followDisplayFormat may have changed since the last refresh.
    offset->setTimes(TTime(domain, TTime(TTimeDomain::secondsDomain, outPos)),
                     TTime(domain, TTime(TTimeDomain::secondsDomain, inPos)));
    refreshing = false;
    refreshCurves(curves);
}

// ---------------------------------------------------------------------------
// Entry points

MCrossfadeEditUnitController* MCrossfadeEditUnitController::of(UWindow* window)
{
    // Accepts a window of any kind, or none, and answers null unless its controller is an edit
    // controller with a crossfade unit among its units. isEditing and retargetWindow rely on this
    // for their own tests.
    CmObject* controller = window ? window->getController() : nullptr;
    if (!controller || !controller->isA("GEditController")) return nullptr;
    auto* editor = static_cast<GEditController*>(controller);
    for (int32 i = 0; i < editor->countUnits(); ++i)
        if (GEditUnitController* unit = editor->getUnitAt(i);
            unit && unit->isA("MCrossfadeEditUnitController"))
            return static_cast<MCrossfadeEditUnitController*>(unit);
    return nullptr;
}

bool MCrossfadeEditUnitController::isEditing(UWindow* window, MAudioEvent* left)
{
    MCrossfadeEditUnitController* controller = of(window);
    return controller && controller->leftEvent == left;
}

bool MCrossfadeEditUnitController::retargetWindow(UWindow* window, MAudioEvent* left, MEditContext* context)
{
    MCrossfadeEditUnitController* controller = of(window);
    if (!controller) return false;
    controller->setCrossfade(left, context, true);
    return true;
}

UWindow* MCrossfadeEditUnitController::findWindow()
{
    if (UWindow* window = getWindow()) return window;
    // The editor's window holds the edit controller, not a frame of the unit.
    GEditController* owner = getController();
    return owner ? UDesktop::findWindowForController(owner) : nullptr;
}

void MCrossfadeEditUnitController::setCrossfade(MAudioEvent* left, MEditContext* context, bool alwaysZoom)
{
    UWindow* window = findWindow();
    // Drawing stays locked while values, zoom and candidates change, so intermediate states are
    // not painted. The unlock further down has to be reached on both branches, which is why
    // neither returns early.
    if (window) window->setUpdateLocked(true);
    // A left event without a next partner is no crossfade and is treated like none: the pair, the
    // contexts and the length bindings are dropped and the controls go grey.
    if (!left || !context || !left->getNextPartner())
    {
        leftEvent = nullptr;
        rightEvent = nullptr;
        removeAllContexts();
        bindLengthValues();
        setAllEnabled(false);
    }
    else
    {
        const bool wasEmpty = !leftEvent;
        leftEvent = left;
        rightEvent = left->getNextPartner();
        if (getFirstContext() != context)
        {
            // Held across the exchange, because emptying the list may drop the last reference to a
            // context that was already in it at a later place. The release afterwards only
            // balances this retain.
            context->retain();
            removeAllContexts();
            addContext(context);
            context->releaseRef();
        }
        // Needed only when coming from the empty state, which disabled everything but OK. Between
        // two crossfades the enabled state of the values is not overruled.
        if (wasEmpty) setAllEnabled(true);
        bindLengthValues();
        if (leftEvent->isCrossfadeSymmetric()) MAudioEditInterpreter::fitFadesToOverlap(context, leftEvent);
        refreshValues(true);
        // With alwaysZoom off the view moves only if part of the new fades is out of sight, so a
        // pair replaced by an undo does not make the display jump.
        zoomToFade(true, !alwaysZoom);
    }
    // Runs on both branches: the lists must lose the former pair even when no new one takes its
    // place.
    rebuildCandidates();
    if (window)
    {
        window->setUpdateLocked(false);
        Veltraxon::String title;
        if (getTitle(title))
        {
            title.toWideString();
            window->setTitle(title.text16());
        }
        window->invalidate();
    }
}

// ---------------------------------------------------------------------------
// Candidates

void MCrossfadeEditUnitController::rebuildCandidates()
{
    editCandidates.removeAll();
    trackCandidates.removeAll();
    MContext* context = getEditContext();
    if (!context || !leftEvent || !rightEvent) return;
    // The edited pair goes in first and unconditionally, as collectCandidates takes entry 0 as its
    // reference. The edit list then receives the matching selected crossfades, while the track
    // list accepts at most one more for each other track.
    editCandidates.add(new PCFEditCandidate(context, leftEvent, rightEvent));
    trackCandidates.add(new PCFEditCandidate(context, leftEvent, rightEvent));
    collectCandidates(editCandidates, false);
    collectCandidates(trackCandidates, true);
}

void MCrossfadeEditUnitController::collectCandidates(CmLinkedList& list, bool onePerTrack)
{
    auto* main = list.count() > 0 ? static_cast<PCFEditCandidate*>(list.at(0)) : nullptr;
    if (!main) return;
    const bool symmetric = main->getLeft()->isCrossfadeSymmetric();
    MTimeView* view = projectEventView(getRoot());
    GSelection* selection = view ? view->getSelection() : nullptr;
    // Further crossfades join only if the edited one is itself part of the project window's
    // selection, judged by its right event. Otherwise the list keeps just the edited pair, and a
    // selection elsewhere in the project is not touched by edits made here.
    if (!selection || !selectionHolds(selection, main->getRight())) return;
    MContext* mainContext = main->getContext();
    const double mainLeftEnd = mainContext->getEventEnd(main->getLeft());
    const double mainRightStart = mainContext->getEventStart(main->getRight());
    // A track is known by the node its events lie in: the editor's context
    // and the project window's for the same track are different objects.
    std::vector<MDataNode*> usedTracks;
    if (onePerTrack) usedTracks.push_back(mainContext->getContentNode());
    for (int32 i = 0; i < selection->count(); ++i)
    {
        MAudioEvent* event = asAudioEvent(selection->at(i));
        if (!event || (!event->getNextPartner() && !event->getPrevPartner())) continue;
        MContext* context = view->contextOfEvent(event);
        if (!context) continue;
        // An event may end one crossfade and begin another, so both sides are tried. A null
        // partner is sorted out in the loop.
        const std::pair<MAudioEvent*, MAudioEvent*> pairs[] = {{event, event->getNextPartner()},
                                                               {event->getPrevPartner(), event}};
        for (const auto& [left, right] : pairs)
        {
            // Symmetric and asymmetric crossfades are not edited together; a pair has to match the
            // edited one in this.
            if (!left || !right || left->isCrossfadeSymmetric() != symmetric) continue;
            // The right event stands for the crossfade, here as in navigate. With A and B
            // crossfaded, selecting B is enough; selecting A alone does not include the pair.
            if (!selectionHolds(selection, right)) continue;
            if (onePerTrack)
            {
                if (std::find(usedTracks.begin(), usedTracks.end(), context->getContentNode()) !=
                    usedTracks.end())
                    continue;
                // The two crossfades have to meet in time, and touching counts. If the edited one
                // covers 8.0 to 10.0 s, one from 9.5 to 11.0 s passes (11.0 >= 8.0 and 10.0 >=
                // 9.5), while one from 10.5 to 12.0 s fails the second test.
                if (!(context->getEventEnd(left) >= mainRightStart &&
                      mainLeftEnd >= context->getEventStart(right)))
                    continue;
            }
            auto* candidate = new PCFEditCandidate(context, left, right);
            // With both events of a pair selected, the pair turns up twice, once as the left event
            // with its next partner and once as the right event with its previous one. The second
            // is recognised through isEqual when the view answers the same context for both.
            bool known = false;
            for (int32 k = 0; k < list.count() && !known; ++k)
                known = list.at(k)->isEqual(candidate);
            if (known)
            {
                candidate->releaseRef();
                continue;
            }
            if (symmetric) MAudioEditInterpreter::fitFadesToOverlap(context, left);
            list.add(candidate);
            // Noted only after a pair was accepted, so one that fails the time test does not use
            // up its track.
            if (onePerTrack) usedTracks.push_back(context->getContentNode());
        }
    }
}

// ---------------------------------------------------------------------------
// Zoom and navigation

void MCrossfadeEditUnitController::zoomToFade(bool force, bool onlyIfHidden)
{
    MContext* context = getEditContext();
    MTimeEditController* host = getTimeEditOwner();
    if (!host || !context || !leftEvent || !rightEvent) return;
    // The range runs from the earlier of the right event's start and the fade-out's start to the
    // later of the left event's end and the fade-in's end. Fades that reach beyond the overlap are
    // therefore included.
    const double start = std::min(context->getEventStart(rightEvent),
                                  context->getEventEnd(leftEvent) - fadeOutSpan(context, leftEvent));
    const double end = std::max(context->getEventEnd(leftEvent),
                                context->getEventStart(rightEvent) + fadeInSpan(context, rightEvent));
    if (onlyIfHidden)
    {
        TTime visibleStart, visibleEnd;
        // If the host cannot tell its visible range, the test fails and the zoom goes ahead.
        if (host->getVisibleRange(visibleStart, visibleEnd) && start >= visibleStart.seconds() &&
            end <= visibleEnd.seconds())
            return;
    }
    // One fade range of space on either side puts the crossfade in the middle third: 9.0 to 10.0 s
    // is shown as 8.0 to 11.0 s.
    const double margin = end - start;
    host->setVisibleRange(TTime(TTimeDomain::secondsDomain, start - margin),
                          TTime(TTimeDomain::secondsDomain, end + margin), true, false, force ? 1 : 0);
    if (!force)
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
}

void MCrossfadeEditUnitController::requestAutoZoom()
{
    // Only notes the wish; the idle message carries it out once no manipulation is running, so the
    // display does not rescale under a drag.
    if (getValue(kAutoZoomToFade)->getValue() > 0) setUnitFlags(getUnitFlags() | kZoomPending);
}

void MCrossfadeEditUnitController::navigate(int32 tag)
{
    MContext* context = getEditContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node || !leftEvent) return;
    int32 index = -1;
    // The search needs the left event's place in the node, since the neighbours are found by
    // walking from there. If the event is no longer in the node, nothing happens.
    for (int32 i = 0; i < node->count() && index < 0; ++i)
        if (node->eventAt(i) == leftEvent) index = i;
    if (index < 0) return;
    const int32 step = tag == kPrevFade ? -1 : 1;
    MAudioEvent* found = nullptr;
    // Starts beside the current event and stops at the first one with a next partner. There is no
    // wrap-around: at the last crossfade the next button has no effect.
    for (int32 i = index + step; i >= 0 && i < node->count() && !found; i += step)
        if (MAudioEvent* event = asAudioEvent(node->eventAt(i)); event && event->getNextPartner())
            found = event;
    if (!found) return;
    MTimeView* view = getValue(kSelectionFollows)->getValue() > 0 ? projectEventView(getRoot()) : nullptr;
    if (GSelection* selection = view ? view->getSelection() : nullptr)
    {
        // The selection changes before setCrossfade, because that rebuilds the candidates from it.
        // In the other order the lists would be built from the former selection. The right event
        // is added since it is the one collectCandidates looks for.
        selection->removeAll();
        selection->add(found->getNextPartner());
        selectNeighbourCrossfades(*view, *selection, context, found);
    }
    auto* edit = context->isA("MEditContext") ? static_cast<MEditContext*>(context) : nullptr;
    if (edit) setCrossfade(found, edit, true);
}

void MCrossfadeEditUnitController::selectNeighbourCrossfades(MTimeView& view, GSelection& selection,
                                                             MContext* context, MAudioEvent* found)
{
    std::vector<MContext*> tracks;
    view.getContexts(tracks);
    MDataNode* node = context->getContentNode();
    int32 index = -1;
    // The track is matched by its content node, not by its context: the editor's context need not
    // be one of the view's own.
    for (int32 i = 0; i < static_cast<int32>(tracks.size()) && index < 0; ++i)
        if (tracks[i] && tracks[i]->getContentNode() == node) index = i;
    if (index < 0) return;
    const double foundLeftEnd = context->getEventEnd(found);
    const double foundRightStart = context->getEventStart(found->getNextPartner());
    auto trackClass = [](MContext* track) -> std::string
    { return track && track->getTrack() ? track->getTrack()->className() : std::string(); };
    const std::string ownClass = trackClass(tracks[index]);
    // Above, then below, each until a track of another kind or one without a
    // crossfade that meets the found one in time.
    for (int32 step : {-1, 1})
        for (int32 i = index + step; i >= 0 && i < static_cast<int32>(tracks.size()); i += step)
        {
            MContext* track = tracks[i];
            MDataNode* content = track ? track->getContentNode() : nullptr;
            if (!content || trackClass(track) != ownClass) break;
            bool matched = false;
            for (int32 k = 0; k < content->count(); ++k)
            {
                MAudioEvent* left = asAudioEvent(content->eventAt(k));
                MAudioEvent* right = left ? left->getNextPartner() : nullptr;
                if (!right) continue;
                // The same meeting test as in collectCandidates, but here all crossfades of a
                // track that pass are selected, not just the first.
                if (track->getEventEnd(left) >= foundRightStart &&
                    foundLeftEnd >= track->getEventStart(right))
                {
                    selection.add(right);
                    matched = true;
                }
            }
            // A gap ends the run in this direction. With the found crossfade on track 3 and no
            // match on track 4, track 5 is not looked at even if it has a match.
            if (!matched) break;
        }
}

// ---------------------------------------------------------------------------
// Following the model

bool MCrossfadeEditUnitController::synchronizeContexts()
{
    // The editor follows its pair itself; it never closes for a vanished
    // part. An undo or another editor may have changed the pair.
    validateEvents();
    refreshValues(false);
    return false;
}

void MCrossfadeEditUnitController::validateEvents()
{
    MContext* context = getEditContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node) return;
    // The usual case, a pair still intact, ends here. The node is asked about both events before
    // the partner link is read, so a left event that has gone is not touched.
    if (leftEvent && rightEvent && nodeHolds(node, leftEvent) && nodeHolds(node, rightEvent) &&
        leftEvent->getNextPartner() == rightEvent)
        return;
    auto* edit = context->isA("MEditContext") ? static_cast<MEditContext*>(context) : nullptr;
    // A replacement keeps the pair: the left event's place went to an event
    // with a next partner, or the right event's to one with a previous one.
    MAudioEvent* replacement = nullptr;
    if (leftEvent && nodeHolds(node, leftEvent) && leftEvent->getNextPartner())
        replacement = leftEvent;
    else if (rightEvent && nodeHolds(node, rightEvent) && rightEvent->getPrevPartner())
        replacement = rightEvent->getPrevPartner();
    if (replacement && edit)
    {
        // May be called with the left event already shown, when only its partner changed;
        // setCrossfade then picks up the new right event.
        setCrossfade(replacement, edit, false);
        return;
    }
    // With neither event left to follow, the first crossfade of the node takes over. It may lie
    // anywhere, so the view always zooms to it.
    for (int32 i = 0; i < node->count(); ++i)
        if (MAudioEvent* event = asAudioEvent(node->eventAt(i)); event && event->getNextPartner() && edit)
        {
            setCrossfade(event, edit, true);
            return;
        }
    // This also drops the contexts, so later calls return at the node test above and the editor
    // stays empty until open gives it a crossfade again.
    setCrossfade(nullptr, nullptr, false);
}

// ---------------------------------------------------------------------------
// Messages

void MCrossfadeEditUnitController::update(CmObject* sender, int32 code)
{
    if (!sender) return;
    MRoot* root = getRoot();
    if (root && sender == root)
    {
        validateEvents();
        refreshValues(false);
        MEditUnitController::update(sender, code);
        return;
    }
    // Tested before the value check, because the previewer's subject need not be a value at all.
    if (previewer && sender == previewer->getSubject())
    {
        previewerChanged();
        return;
    }
    if (!sender->isA("UValue") || refreshing)
    {
        MEditUnitController::update(sender, code);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    // Tags are plain numbers that values of another controller may use too. Only values from this
    // unit's own container may reach the switch.
    if (values->indexOfValue(value) < 0)
    {
        MEditUnitController::update(sender, code);
        return;
    }
    // Buttons report their press and their release. The push buttons below act only when this is
    // true; switches such as the linking of the curves need both states.
    const bool on = value->getValue() > 0;
    switch (tag)
    {
    case kOk:
        // The close is posted instead of called, since closing can let go of the window, and with
        // it this unit, while the value is still in the middle of reporting.
        if (on)
            if (UWindow* window = findWindow())
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(static_cast<CmObject*>(window), new FMessage("closeWindow"), true);
        break;
    case kZoomToFade:
        if (on) zoomToFade(true, false);
        break;
    case kPrevFade:
    case kNextFade:
        if (on) navigate(tag);
        break;
    case kLeftLength:
    case kRightLength:
        setFadeLength(tag);
        break;
    case kLeftVolume:
    case kRightVolume:
        setVolume(tag);
        break;
    case kLeftSlider:
    case kRightSlider:
        dragFadeLengthSlider(tag);
        break;
    case kFadeOutPos:
    case kFadeInPos:
        setSplicePosition(tag);
        break;
    case kLeftOverlap:
    case kRightOverlap:
        setOverlap(tag);
        break;
    case kNudgeFadeOutLeft:
    case kNudgeFadeOutRight:
    case kNudgeFadeInLeft:
    case kNudgeFadeInRight:
        if (on) nudgeFade(tag);
        break;
    case kPreviewFadeOut:
    case kPreviewCrossfade:
    case kPreviewFadeIn:
        if (!on)
        {
            // The previewer may have passed to another client since the button was pressed, and
            // then its playback is not this button's to stop.
            if (previewer && previewer->getClient() == this) previewer->stop();
        }
        else
            startPreview(tag);
        break;
    case kCurvesLinked:
        setCurvesLinked(on);
        break;
    case kEqualPower:
        setEqualPowerCurves(on);
        break;
    case kSymmetric:
        setSymmetric(on);
        break;
    case kSpliceOffset:
        setSpliceOffset();
        break;
    case kDataZoom:
        if (UWindow* window = findWindow()) window->invalidate();
        break;
    case kAsDefault:
        if (on)
            if (FAttributes* preset = getPreset())
            {
                MAudioEditInterpreter::storeCrossfadePreset(*preset);
                // The preset from getPreset is a counted reference and is given back once its
                // contents are stored.
                preset->releaseRef();
            }
        break;
    case kRecallDefault:
        if (on)
            if (FAttributes* preset = MAudioEditInterpreter::loadCrossfadePreset()) applyPreset(preset);
        break;
    default:
        break;
    }
}

void MCrossfadeEditUnitController::previewerChanged()
{
    // As long as this unit's own preview plays, the buttons stay as they are. In every other case,
    // including playback for another client, all three are reset, under the refreshing flag so
    // that the reset is not taken for a stop request.
    if (previewer && previewer->getClient() == this && (previewer->getState() & previewer->kPlaying)) return;
    refreshing = true;
    for (int32 tag : {kPreviewFadeOut, kPreviewCrossfade, kPreviewFadeIn})
        getValue(tag)->setValue(0);
    refreshing = false;
}

bool MCrossfadeEditUnitController::notify(FMessage& message)
{
    if (message.isMessage("Before Open"))
    {
        zoomToFade(false, false);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Idle"))
    {
        if (previewer && previewer->getClient() == this)
        {
            // Catches a preview that ended on its own even if no notice of it arrived.
            if (!(previewer->getState() & previewer->kPlaying))
                previewerChanged();
            else if (MTimeEditController* host = getTimeEditOwner())
            {
                // The previews count frames at the left clip's rate.
                PAudioClip* clip = leftEvent ? leftEvent->getAudioClip() : nullptr;
                const double rate = clip ? clip->getSampleRate() : 0.0;
                // Frames are turned into seconds after the preview's start: 22050 frames at 44100
                // Hz show 0.5 s past previewStart. Without a clip the rate is 0 and the position
                // is not moved, which also avoids the division.
                if (rate > 0.0)
                    host->displayTransportPosition(previewStart +
                                                   static_cast<double>(previewer->getSamplesPlayed()) / rate);
            }
        }
        followDisplayFormat();
        MRoot* root = getRoot();
        if ((getUnitFlags() & kZoomPending) && !(root && (root->getRootState() & kManipulating)))
        {
            // The flag is cleared before the work, here and for the candidates below, so that a
            // request raised during the work survives to the next idle message.
            setUnitFlags(getUnitFlags() & ~kZoomPending);
            zoomToFade(true, false);
        }
        if (getUnitFlags() & kRebuildCandidates)
        {
            setUnitFlags(getUnitFlags() & ~kRebuildCandidates);
            rebuildCandidates();
        }
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("SetCurve") || message.isMessage("SetCurves")) return setCurves(message);
    if (message.isMessage("Selection Changed"))
    {
        CmObject* model = message.getObject("Model");
        // Only a selection change on this project's root that names its initiator leads to new
        // candidate lists; the message goes on to the base class either way.
        if (message.hasAttribute("Initiator") && model && model == getRoot()) rebuildCandidates();
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Begin Manipulation"))
    {
        // Bulk edit stays on for the whole drag and is ended by endManipulation, so the two
        // messages have to come in pairs.
        if (MRoot* root = getRoot()) root->setBulkEdit(true);
        return true;
    }
    if (message.isMessage("End Manipulation"))
    {
        endManipulation();
        return true;
    }
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        if (action && action->getCategory() == "Navigate")
        {
            int32 tag = 0;
            if (action->getName() == "Left" || action->getName() == "Add Left") tag = kPrevFade;
            if (action->getName() == "Right" || action->getName() == "Add Right") tag = kNextFade;
            if (tag)
            {
                // "CanInterpret" merely learns that the action is handled; "Interpret" works the
                // button. The answer is 1 even if there is no further crossfade in that direction.
                if (message.isMessage("Interpret"))
                {
                    UValue* button = getValue(tag);
                    // The press runs navigate through update. The pause keeps the button down long
                    // enough to be seen and blocks the calling thread for those 50 ms; the release
                    // then has no action of its own.
                    button->editValue(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    button->setValue(0);
                }
                message.setInt("Answer", 1);
                return true;
            }
        }
    }
    if (message.isMessage("ContextMenu"))
    {
        // Returning true here keeps the message from the base class.
        message.setInt("Answer", -1);
        return true;
    }
    return MEditUnitController::notify(message);
}

void MCrossfadeEditUnitController::followDisplayFormat()
{
    MTimeEditController* host = getTimeEditOwner();
    PTimeScale* scale = host ? host->getTimeScale() : nullptr;
    // shownDomainSet makes the first pass go through even when the scale's domain happens to equal
    // the initial value of shownDomain. After that the work is done only when the format changes,
    // as this runs on each idle message.
    if (!scale || (shownDomainSet && scale->getDomain() == shownDomain)) return;
    shownDomain = scale->getDomain();
    shownDomainSet = true;
    static_cast<TTimeValue*>(getValue(kFadeOutPos))->setDomain(shownDomain);
    static_cast<TTimeValue*>(getValue(kFadeInPos))->setDomain(shownDomain);
    static_cast<TDiffTimeValue*>(getValue(kSpliceOffset))->setDomain(shownDomain);
    for (int32 tag : {kLeftLength, kRightLength})
        if (UValue* value = getValue(tag); value && value->isA("MRelativeTimeValue"))
            static_cast<MRelativeTimeValue*>(value)->setDisplayDomain(shownDomain);
    // The splice offset is computed in its value's domain, so it has to be worked out again after
    // the switch. The curves do not depend on the format.
    refreshValues(false);
}

void MCrossfadeEditUnitController::endManipulation()
{
    // Bulk edit is switched off first, so that the notices below go out as ordinary changes.
    if (MRoot* root = getRoot()) root->setBulkEdit(false);
    for (int32 i = 0; i < editCandidates.count(); ++i)
    {
        auto* candidate = static_cast<PCFEditCandidate*>(editCandidates.at(i));
        // The attribute belongs to a single drag. If it stayed, the next drag would find the
        // splice point of the last one.
        candidate->removeAttribute(PCFEditCandidate::kSplicePointId);
        if (MDataNode* node = audioEventNodeOf(candidate->getContext()))
        {
            node->notifyEventChanged(candidate->getLeft(), true);
            node->notifyEventChanged(candidate->getRight(), true);
        }
    }
}

// ---------------------------------------------------------------------------
// The framework's questions

UValue* MCrossfadeEditUnitController::findValue(const char8* name)
{
    if (!name) return nullptr;
    // These two names belong to the previewer and to the hosting editor, so they are answered
    // before the unit's own container is searched. Without that owner the answer is null and the
    // search does not go on.
    if (std::strcmp(name, "previewVolume") == 0) return previewer ? previewer->getVolumeValue() : nullptr;
    if (std::strcmp(name, "snapRange") == 0)
    {
        if (MTimeEditController* host = getTimeEditOwner()) return host->findValue("snapRange");
        return nullptr;
    }
    if (UValue* value = values->findValue(name)) return value;
    return MEditUnitController::findValue(name);
}

CmObject* MCrossfadeEditUnitController::findSubController(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "Preset") == 0)
    {
        // Made at the first request and kept until the destructor, so repeated requests get the
        // same controller. The list value is given this unit as its preset storage.
        if (!presetController)
        {
            FPresetList* list =
                FPresetPool::instance().findList(crossfadePresetCategory.getText(), FPresetPool::kCreate);
            auto* value = new UPresetListValue(this, list, static_cast<Veltraxon::IPresetStorage*>(this));
            presetController = new UPresetController(value);
        }
        return presetController;
    }
    return curveSubController(name);
}

bool MCrossfadeEditUnitController::getSizeLimits(int32& height, int32& width)
{
    // The height is the first parameter and the width the second, which is easily swapped when
    // these numbers are changed.
    width = 200;
    height = 300;
    return true;
}

UView* MCrossfadeEditUnitController::createToolbar(CmObject* /*context*/)
{
    return UGuiDescription::createView("CrossfadeEditToolBar", static_cast<IController*>(this));
}

void MCrossfadeEditUnitController::buildCrossfadeTitle(Veltraxon::String& title) const
{
    title.assign(crossfadeTitle.getText());
    // Without a pair the title is the translated text alone. With one the names follow it
    // directly: events named "Vox 1" and "Vox 2" add "Vox 1 -> Vox 2". The partner is asked of the
    // left event, not taken from rightEvent.
    if (!leftEvent) return;
    if (const char16* name = leftEvent->getName()) title.append(name);
    if (MAudioEvent* partner = leftEvent->getNextPartner())
    {
        title.append(u" -> ");
        if (const char16* name = partner->getName()) title.append(name);
    }
}

bool MCrossfadeEditUnitController::getTitle(Veltraxon::String& title)
{
    buildCrossfadeTitle(title);
    return true;
}

bool MCrossfadeEditUnitController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    // A fixed name and number, so the window keeps one stored state whichever crossfade it shows.
    name.assign(kWindowName);
    number = 0;
    return true;
}

// createMainView: the event view, in pcrossfadeeventview.cpp.

UView* MCrossfadeEditUnitController::getFocusView()
{
    return gFocusView;
}

void MCrossfadeEditUnitController::clearFocusView()
{
    gFocusView = nullptr;
}

UView* MCrossfadeEditUnitController::verifyView(UView* view, FViewNode* node)
{
    // Called for views as the description creates them and returns them unchanged. The node names
    // "ok" and "leftLength" tie this code to the description: renaming them there loses the
    // default button and the initial focus.
    if (!view || !node) return view;
    if (node->getName() == "ok" && view->isA("UTextButton"))
        static_cast<UTextButton*>(view)->setDefaultButton(true);
    if (node->getName() == "leftLength") gFocusView = view;
    return view;
}

// ---------------------------------------------------------------------------
// PCrossfadeEditor

PCrossfadeEditor::PCrossfadeEditor(MAudioEvent* left, MEditContext* context)
    : UDocWindow(URect(80, 80, 180, 180), kStyle, nullptr)
{
    editController = new MTimeEditController;
    editController->setStateFlags(editController->getStateFlags() | PTimeEditController::kNoInfoView);
    crossfadeController = new MCrossfadeEditUnitController(left, context);
    editController->addUnit(crossfadeController);
    setController(static_cast<IController*>(editController));
    // Has to come before the controls are built, as verifyView fills the slot during that step.
    MCrossfadeEditUnitController::clearFocusView();
    // The tool bar (zoom, navigation, rolls) on top, the controls below.
    int32 top = 0, width = 0;
    if (UView* toolbar = crossfadeController->createToolbar(nullptr))
    {
        addView(toolbar);
        top = toolbar->getFrameRect().getHeight();
        width = toolbar->getFrameRect().getWidth();
    }
    if (UView* view = UGuiDescription::createView("CrossfadeEditControlsSimple",
                                                  static_cast<IController*>(editController)))
    {
        const URect frame = view->getFrameRect();
        // Moves the controls directly under the tool bar; without a tool bar top is 0 and they
        // start at the upper edge. The window ends up as wide as the wider of the two.
        view->setFrameRect(URect(0, top, frame.getWidth(), top + frame.getHeight()), false);
        addView(view);
        top += frame.getHeight();
        width = std::max(width, frame.getWidth());
        if (UView* focus = MCrossfadeEditUnitController::getFocusView()) setFocus(focus);
    }
    // If neither description could be built, the small frame given to the base class stays instead
    // of an empty size.
    if (width > 0 && top > 0) setSize(Veltraxon::Point(width, top));
    Veltraxon::String title;
    crossfadeController->buildCrossfadeTitle(title);
    title.toWideString();
    setTitle(title.text16());
    // The stored frame under that name is applied when the window shows.
    setWindowName(MCrossfadeEditUnitController::kWindowName);
}

PCrossfadeEditor::~PCrossfadeEditor()
{
    // Gives back the reference from the constructor. The crossfade unit is not released here, as
    // it was handed to the edit controller with addUnit.
    editController->releaseRef();
}

bool PCrossfadeEditor::notify(FMessage& message)
{
    // "closeWindow" is the message the OK button posts.
    if (message.isMessage("closeWindow") || message.isMessage("Close"))
    {
        close();
        return true;
    }
    return UDocWindow::notify(message);
}

PCrossfadeEditor* PCrossfadeEditor::findOpen()
{
    CmLinkedList windows;
    // The list only names the windows; with ownership on it would release references it never
    // took.
    windows.ownership = 0;
    UDesktop::collectWindows("PCrossfadeEditor", windows);
    return windows.count() > 0 ? static_cast<PCrossfadeEditor*>(windows.at(0)) : nullptr;
}

PCrossfadeEditor* PCrossfadeEditor::open(MAudioEvent* left, MContext* context)
{
    if (!left || !left->getNextPartner() || !context) return nullptr;
    MEditContext* edit = context->isA("MEditContext") ? static_cast<MEditContext*>(context) : nullptr;
    MEditContext* made = nullptr;
    if (!edit)
    {
        // The editor works on an edit context. For a context of another kind one is made over the
        // same audio node and released at the end, by which time a unit that shows it holds it
        // through its own context list.
        edit = made = new MEditContext(context->getRoot(), audioEventNodeOf(context));
    }
    PCrossfadeEditor* editor = findOpen();
    if (editor)
    {
        // A window that already shows this crossfade just comes to the front and keeps its zoom;
        // for another pair the same window is retargeted, so no second editor opens.
        if (!MCrossfadeEditUnitController::isEditing(editor, left))
            MCrossfadeEditUnitController::retargetWindow(editor, left, edit);
        editor->activate();
    }
    else
    {
        editor = new PCrossfadeEditor(left, edit);
        // The desktop holds it from here on; closing it lets it go.
        editor->attachToDesktop();
        editor->releaseRef();
        editor->show();
    }
    if (made) made->releaseRef();
    return editor;
}

// ---------------------------------------------------------------------------
// PCrossfadeEditorFactory

namespace
{

void installCrossfadeEditor()
{
    // Called for its side effect alone: the factory exists from initialisation on, before any
    // crossfade is opened.
    PCrossfadeEditorFactory::instance();
}

FInitializer crossfadeEditorInitializer(&installCrossfadeEditor, "PCrossfadeEditor");

} // namespace

PCrossfadeEditorFactory& PCrossfadeEditorFactory::instance()
{
    // Created on the first call and never deleted, so it is still there for code that runs during
    // shutdown.
    static PCrossfadeEditorFactory* factory = new PCrossfadeEditorFactory;
    return *factory;
}

bool PCrossfadeEditorFactory::ownsWindow(UWindow* window)
{
    return window && window->isA("PCrossfadeEditor");
}

bool PCrossfadeEditorFactory::ownsWindowForContext(UWindow* window, CmObject* context)
{
    if (!ownsWindow(window)) return false;
    // Without a fade editor target any crossfade window qualifies. With one, the window must show
    // that very left event; for a different event the answer is false, and createWindow then
    // retargets the open window through open.
    if (!context || !context->isA("MFadeEditorTarget")) return true;
    return MCrossfadeEditUnitController::isEditing(window,
                                                   static_cast<MFadeEditorTarget*>(context)->getEvent());
}

UWindow* PCrossfadeEditorFactory::createWindow(CmObject* context)
{
    // Null for a context of any other kind, and through open also for a target whose event has no
    // next partner.
    if (!context || !context->isA("MFadeEditorTarget")) return nullptr;
    auto* target = static_cast<MFadeEditorTarget*>(context);
    return PCrossfadeEditor::open(target->getEvent(), target->getContext());
}

UWindow* PCrossfadeEditorFactory::openWindow(FAttributes* /*state*/, CmObject* context)
{
    return createWindow(context);
}
