/*
 * Turns a time or a pixel column into a snapped one, according to the editor's snap switch and the
 * chosen mode. A pixel request is converted to a time, sent through the virtual snapTime and
 * converted back, so in PSnapper both routes end in snapTimeFor. There the grid, event edges and
 * the project cursor each propose a time, and the mode decides which proposals count. Controller,
 * scale and view are looked up from the owner on each call, not stored. Copies of a PSnapper share
 * one mode value but keep their own offset.
 */
#include "editors/timescale/ptimesnapper.h"

#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <cmath>
#include <cstdlib>

// The owner is either the controller itself or a time view that knows its controller; with another
// owner or none the answer is null, which callers have to check.
PTimeEditController* PTimeSnapper::getController() const
{
    if (!owner) return nullptr;
    if (owner->isA("PTimeEditController")) return static_cast<PTimeEditController*>(owner);
    if (owner->isA("PTimeView")) return static_cast<PTimeView*>(owner)->getTimeEditController();
    return nullptr;
}

PTimeScale* PTimeSnapper::getTimeScale() const
{
    PTimeEditController* controller = getController();
    return controller ? controller->getTimeScale() : nullptr;
}

// Without a time scale the time stays as it was and the answer is still true.
bool PTimeSnapper::snapTime(TTime& time, int32, int32 direction)
{
    if (PTimeScale* scale = getTimeScale()) scale->snapToStep(time, direction);
    return true;
}

// False means the pixel was not handled and is unchanged. True with the snap switch off also
// leaves it unchanged, so true does not prove that it moved.
bool PTimeSnapper::snapPixel(int32& pixel, int32 flags)
{
    if (skipsPixelSnap()) return false;
    PTimeEditController* controller = getController();
    if (!controller || !controller->isSnapOn()) return true;
    PTimeScale* scale = controller->getTimeScale();
    TTime time(scale->getDomain(), 0.0);
    scale->pixelToTime(pixel, time);
    // This call is virtual: a derived snapper's own modes apply here, though no moved object can
    // be passed along.
    snapTime(time, flags, PTimeScale::kNearest);
    scale->timeToPixel(time, pixel);
    return true;
}

// ---------------------------------------------------------------------------
// The editors' snapper

namespace
{

UValue* gSnapperZeroCrossing = nullptr;

// Copies between the preference's value and the program-wide switch: kWriteState goes from the
// preference to the switch, other directions go back. It does nothing until the switch exists.
void snapperZeroCrossingItem(UValue* value, int32 direction)
{
    if (!gSnapperZeroCrossing) return;
    if (direction == GPreferenceValue::kWriteState)
        gSnapperZeroCrossing->setValue(value->getValue());
    else
        value->setValue(gSnapperZeroCrossing->getValue());
}

FInitializer snapperPreferencesInitializer(&PSnapper::registerPreferences, "PSnapper");

const char16* snapperTranslated(const char16* text)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(text) : text;
}

// The nearer of two to t; ties go to the first.
double snapperNearer(double a, double b, double t)
{
    return std::abs(a - t) <= std::abs(b - t) ? a : b;
}

// Goes by the requested state of the transport. While play is requested, the modes below ignore
// the cursor as a target.
bool snapperTransportStarted()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRequestedState() == TGTransport::kRequestPlay;
}

} // namespace

PSnapper::PSnapper(CmObject* owner) : PTimeSnapper(owner)
{
    // With no owner modeValue stays null: getMode then answers kGridRelative and setMode does
    // nothing.
    if (!owner) return;
    // The order must match the Mode enum, because the list index is the mode number.
    static const char16* const names[] = {u"Grid",           u"Grid Relative",  u"Events",
                                          u"Shuffle",        u"Magnetic Cursor", u"Grid + Cursor",
                                          u"Events + Cursor", u"Events + Grid + Cursor"};
    modeValue = new UStringListValue;
    for (const char16* name : names)
        modeValue->appendString(snapperTranslated(name));
    modeValue->setValue(kGridRelative);
    modeValue->setController(this, kModeTag, false);
}

// The shared value needs its own reference here, since each destructor releases one.
PSnapper::PSnapper(const PSnapper& other) : PTimeSnapper(other), modeValue(other.modeValue), offset(other.offset)
{
    if (modeValue) modeValue->retain();
}

PSnapper::~PSnapper()
{
    if (!modeValue) return;
    // A copy shares the value, which tells the snapper that made it: a
    // value that outlives its snapper tells no one.
    if (modeValue->getController() == this) modeValue->setController(nullptr, 0, false);
    modeValue->releaseRef();
}

int32 PSnapper::getMode() const
{
    return modeValue ? modeValue->getValue() : kGridRelative;
}

void PSnapper::setMode(int32 mode)
{
    if (!modeValue) return;
    modeValue->setValue(mode);
    modeValue->update();
}

void PSnapper::setOffset(TTime& time)
{
    offset = TTime(time.domain, time.value);
}

// Only the number is cleared, the domain stays. A zero offset makes kGridRelative snap like kGrid.
void PSnapper::clearOffset()
{
    offset.value = 0.0;
}

// Picks the view whose grid and events are used: the focused viewer of the active unit if it is an
// event view, otherwise the first event view found in unit order.
PTimeView* PSnapper::findView() const
{
    PTimeEditController* controller = getController();
    if (!controller) return nullptr;
    auto eventView = [](GViewer* viewer) -> PTimeView*
    {
        // The ruler is a PTimeView too, so it has to be ruled out by name.
        if (!viewer || !viewer->isA("PTimeView") || viewer->isA("PTimeScaleView")) return nullptr;
        return static_cast<PTimeView*>(viewer);
    };
    if (GEditUnitController* active = controller->getActiveUnit())
        if (PTimeView* view = eventView(active->focusViewer())) return view;
    for (int32 u = 0, n = controller->countUnits(); u < n; ++u)
        if (GEditUnitController* unit = controller->getUnitAt(u))
            for (int32 i = 0, m = unit->countViewers(); i < m; ++i)
                if (PTimeView* view = eventView(unit->viewerAt(i))) return view;
    return nullptr;
}

// Distance is measured in pixels, so the reach in seconds shrinks as the editor is zoomed in.
// Exactly kCatchColumns still counts; without a scale nothing is in reach.
bool PSnapper::withinReach(double candidateSeconds, double originalSeconds) const
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    int32 a = 0, b = 0;
    scale->timeToPixel(TTime(TTimeDomain::secondsDomain, candidateSeconds), a);
    scale->timeToPixel(TTime(TTimeDomain::secondsDomain, originalSeconds), b);
    // Widened to 64 bits so that the difference of two far apart columns cannot overflow.
    return std::abs(int64(a) - int64(b)) <= kCatchColumns;
}

void PSnapper::gridSnap(TTime& time, int32 direction) const
{
    if (PTimeView* view = findView()) view->snapTimeToGrid(time, direction);
}

// Proposes a start time in seconds that puts the start or the end of the moved event on an edge.
// Reach is left to the caller.
bool PSnapper::eventCandidate(double t, CmObject* moved, double& candidate) const
{
    PTimeView* view = findView();
    if (!view) return false;
    GTool* tool = view->getTool();
    // With the select tool, or no tool, selected events are no targets. A drag pack from another
    // view lifts this, as the selection here is not what is being dragged.
    bool skipSelected = !tool || tool->isA("GSelectTool");
    if (moved && moved->isA("UDragPack") && static_cast<UDragPack*>(moved)->getSource() != view)
        skipSelected = false;
    MEvent* event = moved && moved->isA("MEvent") ? static_cast<MEvent*>(moved) : nullptr;
    MContext* context = event ? view->getContext(event) : nullptr;
    double s = 0.0;
    if (!view->findNearestEventEdge(s, t, skipSelected)) return false;
    candidate = s;
    if (event && context)
    {
        // The end may win over the start. With t 4.0 and length 2.0, an edge at 4.5 is 0.5 from
        // the start and one at 6.2 is 0.2 from the end, so the candidate becomes 6.2 - 2.0 = 4.2.
        const double length = context->getEventLength(event);
        const double end = t + length;
        double s2 = 0.0;
        if (view->findNearestEventEdge(s2, end, skipSelected) && std::abs(end - s2) < std::abs(t - s))
            candidate = s2 - length;
    }
    return true;
}

bool PSnapper::cursorCandidate(double t, CmObject* moved, double& candidate) const
{
    PTimeEditController* controller = getController();
    if (!controller) return false;
    const double c = controller->getCursorTime().seconds();
    candidate = c;
    PTimeView* view = findView();
    MEvent* event = moved && moved->isA("MEvent") ? static_cast<MEvent*>(moved) : nullptr;
    MContext* context = event && view ? view->getContext(event) : nullptr;
    if (context)
    {
        const double length = context->getEventLength(event);
        // The end can catch the cursor as well: cursor 10.0, t 7.5 and length 2.0 give distances
        // of 0.5 for the end and 2.5 for the start, so the start proposed is 8.0.
        if (std::abs(c - (t + length)) < std::abs(c - t)) candidate = c - length;
    }
    return true;
}

bool PSnapper::snapTime(TTime& time, int32, int32 direction)
{
    return snapTimeFor(time, nullptr, direction);
}

// False is answered only in kShuffle, with the time untouched. In the other modes true also covers
// the case where no target was near enough and the time stayed as it was.
bool PSnapper::snapTimeFor(TTime& time, CmObject* moved, int32 direction)
{
    PTimeEditController* controller = getController();
    if (!controller || !controller->isSnapOn())
    {
        // With snapping off, the time is only kept from going below zero.
        if (time.value < 0.0) time.value = 0.0;
        return true;
    }
    // The time as asked is kept, because the grid modes overwrite time before the other candidates
    // are compared, and nearness must be judged from the original.
    const double t = time.seconds();
    auto setSeconds = [&time](double seconds) { time.setTime(TTime(TTimeDomain::secondsDomain, seconds)); };
    double e = 0.0, k = 0.0;
    switch (getMode())
    {
    case kGrid:
        gridSnap(time, direction);
        break;
    case kGridRelative:
        // The grid is applied to the shifted time and the offset taken off again. With a grid step
        // of 1, offset 0.3 and time 4.8, 5.1 snaps to 5.0 and the result is 4.7. The sum is made
        // in the offset's own domain.
        if (offset.value != 0.0)
        {
            TTime shifted(offset.domain, time);
            shifted.value += offset.value;
            gridSnap(shifted, direction);
            shifted.value -= offset.value;
            time.setTime(shifted);
        }
        else
            gridSnap(time, direction);
        break;
    case kEvents:
        if (eventCandidate(t, moved, e) && withinReach(e, t)) setSeconds(e);
        break;
    case kShuffle:
        return false;
    case kMagneticCursor:
        if (!snapperTransportStarted() && cursorCandidate(t, moved, k) && withinReach(k, t)) setSeconds(k);
        break;
    case kGridCursor:
    {
        gridSnap(time, direction);
        if (snapperTransportStarted()) break;
        const double g = time.seconds();
        // The grid needs no reach test, the cursor does; on a tie the grid wins.
        if (cursorCandidate(t, moved, k) && withinReach(k, t)) setSeconds(snapperNearer(g, k, t));
        break;
    }
    case kEventsCursor:
    {
        const bool hasEvent = eventCandidate(t, moved, e) && withinReach(e, t);
        if (snapperTransportStarted())
        {
            if (hasEvent) setSeconds(e);
            break;
        }
        if (cursorCandidate(t, moved, k) && withinReach(k, t))
            setSeconds(hasEvent ? snapperNearer(k, e, t) : k);
        else if (hasEvent)
            setSeconds(e);
        break;
    }
    case kEventsGridCursor:
    {
        gridSnap(time, direction);
        double b = time.seconds();
        // Candidates are reduced pairwise. With t 10.0, grid 10.4, event 9.7 and cursor 10.2, the
        // event beats the grid (0.3 against 0.4), then the cursor beats the event (0.2 against
        // 0.3), provided event and cursor are in reach.
        if (eventCandidate(t, moved, e) && withinReach(e, t)) b = snapperNearer(e, b, t);
        if (!snapperTransportStarted() && cursorCandidate(t, moved, k) && withinReach(k, t))
            b = snapperNearer(b, k, t);
        setSeconds(b);
        break;
    }
    default:
        break;
    }
    return true;
}

bool PSnapper::snapPixel(int32& pixel, int32 flags)
{
    // Tested whether or not the snap switch is on, unlike skipsPixelSnap, which needs the switch
    // on as well.
    if (getMode() == kShuffle) return false;
    return PTimeSnapper::snapPixel(pixel, flags);
}

bool PSnapper::skipsPixelSnap()
{
    PTimeEditController* controller = getController();
    return controller && controller->isSnapOn() && getMode() == kShuffle;
}

bool PSnapper::isGlobalSwitchOn()
{
    return gSnapperZeroCrossing && gSnapperZeroCrossing->getValue() != 0;
}

bool PSnapper::storeAttributes(FAttributes& list)
{
    return list.setInt("Mode", getMode());
}

bool PSnapper::restoreAttributes(FAttributes& list)
{
    int32 mode = 0;
    // A list without "Mode" leaves the current mode alone.
    if (!list.getInt("Mode", mode)) return false;
    setMode(mode);
    return true;
}

void PSnapper::update(CmObject* sender, int32 code)
{
    // A change of the mode value is passed on to the time scale; other senders go to the base
    // class.
    if (modeValue && sender == modeValue)
    {
        applyRulerSnapFlag();
        return;
    }
    PTimeSnapper::update(sender, code);
}

void PSnapper::applyRulerSnapFlag()
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return;
    const int32 mode = getMode();
    // The flag is cleared in the three modes that never use the grid and set in the other five,
    // kShuffle included.
    scale->setFlag(PTimeScale::kSnapLocating, mode != kEvents && mode != kMagneticCursor && mode != kEventsCursor);
}

// Works whatever the mode or the snap switch, and measures with the scale of the given view, not
// the owner's.
bool PSnapper::snapToNearbyEvent(TTime& time, PTimeView* view)
{
    if (!view) return false;
    const double t = time.seconds();
    double s = 0.0;
    if (!view->findNearestEventEdge(s, t, false)) return false;
    PTimeScale* scale = view->getTimeScale();
    if (!scale) return false;
    int32 a = 0, b = 0;
    scale->timeToPixel(TTime(TTimeDomain::secondsDomain, s), a);
    scale->timeToPixel(TTime(TTimeDomain::secondsDomain, t), b);
    if (std::abs(int64(a) - int64(b)) > kCatchColumns) return false;
    time.setTime(TTime(TTimeDomain::secondsDomain, s));
    return true;
}

UValue* PSnapper::getZeroCrossingValue()
{
    return gSnapperZeroCrossing;
}

void PSnapper::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    // A second call does nothing. Without a manager the switch is not made and isGlobalSwitchOn
    // stays false.
    if (!manager || gSnapperZeroCrossing) return;
    // Made before the preference, because the item function ignores calls while the switch is
    // null.
    gSnapperZeroCrossing = new UIntValue(0, 1);
    auto* preference = new GPreferenceValue(GPreferenceValue::kOnOff, snapperTranslated(u"Snap to Zero Crossing"),
                                            &snapperZeroCrossingItem, 0, new UIntValue(0, 1));
    preference->setCategory("Func");
    preference->setDefaultsLocation("Audio", "Snap to Zero Crossing");
    preference->load();
    const char16* path[] = {snapperTranslated(u"Editing"), snapperTranslated(u"Audio"), nullptr};
    manager->addPreference(preference, path);
}

void PSnapper::releaseZeroCrossingValue()
{
    if (!gSnapperZeroCrossing) return;
    gSnapperZeroCrossing->releaseRef();
    // Cleared so that later readers see the switch as off instead of using a released value.
    gSnapperZeroCrossing = nullptr;
}
