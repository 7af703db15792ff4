/*
 * Lets the user see, hear, select and size the notes of MIDI parts on top of what MEventViewer
 * provides. Grid drawing, snapping and note lengths go through the quantize of the first context's
 * part, or the MIDI setup's when the part has none, and share findGridStep so that they agree at a
 * given zoom. Clicks, drags and messages lead to playFeedback, which sounds either one short
 * preview shared by the whole program or copies kept in heldNotes until the mouse is released.
 * Selection changes are passed to the attached lanes at once, but reach other editors later, when
 * idleUpdate finds the pending flag. Contexts must be changed through the overrides here, since
 * these keep the attached quantize in step.
 */
#include "editors/midi/pmidiviewer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/midi/mmidieditcontroller.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicontrollerview.h"
#include "editors/midi/pvelocitymanipulator.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/pspeakertool.h"
#include "gui/controller/ucontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "midi/commands/mmidicommands.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/filters/mpitcheventsfilter.h"
#include "base/messages/fmessenger.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/ttime.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

const UTranslatedString midiViewerEditingText(u"Editing");
const UTranslatedString midiViewerAutoPenText(u"Controller Lane Editing: Select Tool defaults to Pen");
const UTranslatedString midiViewerNoteContextText(u"Select Controllers in Note Range: Use Extended Note Context");
const UTranslatedString midiViewerTripletText(u"Toggle Triplet");
const UTranslatedString midiViewerDottedText(u"Toggle Dotted");

// The program-wide states of the two preferences, false until loaded.
bool gMidiViewerAutoPen = false;
// Both flags are handed by address to the preference objects in registerPreferences, so they have
// to live as long as the program and not move.
bool gMidiViewerNoteContextRange = false;

// registerCommands files the insert lengths under this category and notify recognises them by it,
// so both must go on using this one constant.
constexpr const char8* kInsertLengthCategory = "Set Insert Length";

struct MidiViewerInsertLength
{
    // The name is also the text interpretInsertLength gives to the "lengthSnap" value. It
    // therefore stays the bare "16", while the padded "1/ 16" is for display.
    const char8* name;
    const char16* title; // null: translated below
};

// The titles of the note values keep their spacing so the list lines up.
const MidiViewerInsertLength kMidiViewerInsertLengths[] = {
    {"T", nullptr},       {".", nullptr},       {"1", u"1/  1"},      {"2", u"1/  2"},
    {"4", u"1/  4"},      {"8", u"1/  8"},      {"16", u"1/ 16"},     {"32", u"1/ 32"},
    {"64", u"1/ 64"},     {"128", u"1/128"},
};

// One filter serves the accessors of all viewers. It is static because accessorCreated passes its
// address on, and an accessor may outlive the call that set it up.
MEventClassFilter& midiViewerNoteFilter()
{
    static MEventClassFilter filter("MMidiNote");
    return filter;
}

// False for null as well, so a true answer is enough to allow the cast to MMidiNote that usually
// follows.
bool midiViewerIsNote(const MEvent* event)
{
    return event && event->isA("MMidiNote");
}

// Null when the message carries no action or an object of another class; notify answers -1 in that
// case.
CmObject* midiViewerAction(FMessage& message)
{
    CmObject* object = message.getObject("Action");
    return object && object->isA("GAction") ? object : nullptr;
}

// A text without 8-bit characters matches nothing, which keeps strcmp from seeing a null pointer.
// The comparison is case-sensitive.
bool midiViewerIs(const FString& text, const char8* expected)
{
    const char8* value = text.text8();
    return value && std::strcmp(value, expected) == 0;
}

// The one short preview sounding in the program (GUI thread only).
struct MidiViewerPreview
{
    // -1 while nothing sounds. Pitch 0 is a real note, so tests for a sounding preview have to be
    // ">= 0".
    int32 pitch = -1;
    int32 channel = 0;
};

MidiViewerPreview& midiViewerPreview()
{
    static MidiViewerPreview preview;
    return preview;
}

// The note range the last automatic controller selection used (seconds).
struct MidiViewerAutoRange
{
    // The initial pair, a start at the largest double and an end of 0, equals no range that
    // selectedNotesRange reports as found. The first selection after a reset is thus never taken
    // for a repeat of the last one.
    double start = std::numeric_limits<double>::max();
    double end = 0.0;
};

MidiViewerAutoRange& midiViewerAutoRange()
{
    static MidiViewerAutoRange range;
    return range;
}

// Null without a context, without track data, or when the data is not a MIDI track. The two
// players below then stay silent.
MMidiTrack* midiViewerTrackOf(MContext* context)
{
    MTrack* track = context ? context->getTrackData() : nullptr;
    return track && track->isA("MMidiTrack") ? static_cast<MMidiTrack*>(track) : nullptr;
}

void midiViewerStartUp()
{
    PMidiViewer::registerCommands();
    PMidiViewer::registerPreferences();
}

FInitializer midiViewerInitializer(&midiViewerStartUp, "PMidiViewer", "GCommandManager");

} // namespace

// The base constructor receives the contexts, but while it runs a call cannot reach the overrides
// of this class. The quantize of the first part is therefore attached here, once the base is
// complete.
PMidiViewer::PMidiViewer(const Veltraxon::Rect& frame, const CmContainer& contexts) : MEventViewer(frame, contexts)
{
    setViewerFlags(getViewerFlags() | kMidiViewerFlags);
    setOption(kNudgeEnabled, true);
    setOption(kShowEditFeedback, true);
    attachQuantize();
}

PMidiViewer::~PMidiViewer()
{
    // Held notes are ended first, while the viewer still has what playFeedback needs to reach the
    // track. The setters called next with null release the references they keep.
    stopHeldFeedback();
    setFeedbackEvent(nullptr, nullptr);
    setColorController(nullptr);
    setLengthSnapSetting(nullptr);
    if (attachedQuantize)
    {
        // The viewer is taken off the dependents before its reference goes, otherwise a quantize
        // that lives on would notify a destroyed viewer.
        attachedQuantize->removeDependent(this);
        attachedQuantize->releaseRef();
        attachedQuantize = nullptr;
    }
}

// ---------------------------------------------------------------------------
// References

void PMidiViewer::setLengthSnapSetting(UValue* setting)
{
    if (setting == lengthSnapSetting) return;
    // The new setting is referenced before the old one is released, so an object that was alive
    // only through the old one survives the change. Null clears the setting.
    if (setting) setting->addRef();
    if (lengthSnapSetting) lengthSnapSetting->releaseRef();
    lengthSnapSetting = setting;
}

void PMidiViewer::setColorController(PMidiColorController* controller)
{
    if (controller == colorController) return;
    // Same order as for the length setting: reference the new controller, then release the old.
    if (controller) controller->addRef();
    if (colorController) colorController->releaseRef();
    colorController = controller;
}

void PMidiViewer::setFeedbackEvent(MMidiNote* note, MContext* context)
{
    // Note and context are compared separately, because one can change while the other stays. A
    // note without a context is allowed: playFeedback and the chord search then use the first
    // context.
    if (note != feedbackNote)
    {
        if (note) note->addRef();
        if (feedbackNote) feedbackNote->releaseRef();
        feedbackNote = note;
    }
    if (context != feedbackContext)
    {
        if (context) context->addRef();
        if (feedbackContext) feedbackContext->releaseRef();
        feedbackContext = context;
    }
}

void PMidiViewer::addLane(IMidiViewerLane* lane)
{
    // Null and lanes already listed are ignored. The list takes no reference, so a lane has to be
    // removed before it is destroyed.
    if (lane && std::find(lanes.begin(), lanes.end(), lane) == lanes.end()) lanes.push_back(lane);
}

void PMidiViewer::removeLane(IMidiViewerLane* lane)
{
    // Removing a lane that is not listed changes nothing.
    lanes.erase(std::remove(lanes.begin(), lanes.end(), lane), lanes.end());
}

void PMidiViewer::addControllerLane(PMidiControllerView* lane)
{
    addLane(lane);
}

void PMidiViewer::removeControllerLane(PMidiControllerView* lane)
{
    removeLane(lane);
}

void PMidiViewer::collectAttachedUnits(std::vector<MEditUnit*>& units) const
{
    // Appends to what the caller's list already holds, and passes over lanes that are out of use
    // or have no edit unit.
    for (IMidiViewerLane* lane : lanes)
        if (lane->isLaneInUse())
            if (MEditUnit* unit = lane->getLaneEditUnit()) units.push_back(unit);
}

void PMidiViewer::setAutoSelectControllers(bool state)
{
    stateFlags = state ? (stateFlags | kAutoSelectControllers) : (stateFlags & ~kAutoSelectControllers);
}

// ---------------------------------------------------------------------------
// The MIDI setup's values

bool PMidiViewer::isEditFeedbackOn() const
{
    return PMidiSetup::instance()->isEditFeedbackOn();
}

int32 PMidiViewer::getInsertVelocity() const
{
    return PMidiSetup::instance()->getInsertVelocity();
}

// -1 when the first context has no MIDI track. playFeedback then takes the channel stored in the
// note.
int32 PMidiViewer::getTrackChannel()
{
    MContext* context = getFirstContext();
    MEvent* track = context ? context->getTrack() : nullptr;
    if (!track || !track->isA("MMidiTrackEvent")) return -1;
    return static_cast<MMidiTrackEvent*>(track)->getMidiChannel();
}

// ---------------------------------------------------------------------------
// The grid quantize

MGridQuantize* PMidiViewer::partQuantizeOf(MContext* context)
{
    // Null when the context does not belong to a MIDI part or the part has no quantize of its own,
    // which getGridQuantize reads as "use the setup's".
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!owner || !owner->isA("MMidiPartEvent")) return nullptr;
    return static_cast<MMidiPartEvent*>(owner)->getQuantize();
}

// Looked up afresh on each call, so a change of the first context takes effect without any cached
// state to renew.
CmObject* PMidiViewer::getGridQuantize()
{
    if (MGridQuantize* own = partQuantizeOf(getFirstContext())) return own;
    return PMidiSetup::instance()->getGridQuantize();
}

// Has to run whenever the first context may have changed. Only a part's own quantize is attached:
// while the grid comes from the MIDI setup, attachedQuantize is null and update hears nothing from
// it.
void PMidiViewer::attachQuantize()
{
    // The viewer hears the quantize it shows; it holds it, so the old part's
    // is let go even when its context has gone meanwhile.
    MGridQuantize* next = partQuantizeOf(getFirstContext());
    // Leaving early for the same object keeps the viewer from being registered as a dependent
    // twice.
    if (next == attachedQuantize) return;
    if (attachedQuantize)
    {
        attachedQuantize->removeDependent(this);
        attachedQuantize->releaseRef();
    }
    attachedQuantize = next;
    if (attachedQuantize)
    {
        attachedQuantize->addRef();
        attachedQuantize->addDependent(this);
    }
}

// An unquantized grid switches snapping off whatever the snap switch says; otherwise the switch
// decides.
bool PMidiViewer::isSnapActive()
{
    CmObject* quantize = getGridQuantize();
    if (quantize && quantize->isA("MGridQuantize") && static_cast<MGridQuantize*>(quantize)->isUnquantized())
        return false;
    return isSnapOn();
}

// Applies the overload below to the viewer's own ruler and quantize. The step is 1 on failure too,
// so callers may ignore the answer and still advance through the grid.
bool PMidiViewer::findGridStep(double startTicks, double endTicks, int32& step)
{
    step = 1;
    CmObject* object = getGridQuantize();
    if (!object || !object->isA("MMidiQuantize")) return false;
    return findGridStep(getTimeScale(), static_cast<MMidiQuantize*>(object), startTicks, endTicks, step);
}

// Finds how many grid positions to advance from one usable line to the next at the present zoom.
// With positions 4 pixels apart from pixel 0, k runs 1, 2, 3 until 12 pixels exceed the limit of
// 9; the skip of 3 is rounded up to 4, so each fourth position, 16 pixels apart, is used. True
// means at least one position after the start was accepted.
bool PMidiViewer::findGridStep(PTimeScale* scale, MMidiQuantize* quantize, double startTicks, double endTicks,
                               int32& step)
{
    step = 1;
    if (!quantize || !scale) return false;
    // The ruler is musical here: its values are ticks.
    const TTimeDomain& domain = scale->getDomain();
    auto pixelOf = [&](double ticks)
    {
        int32 x = 0;
        scale->timeToPixel(TTime(domain, ticks), x);
        return x;
    };
    // The end is compared in pixels as well as ticks, so a position whose pixel falls beyond the
    // last one of the range is not accepted.
    const int32 endPixel = pixelOf(endTicks);
    int32 last = 0;
    int32 lastPixel = pixelOf(startTicks);
    bool accepted = false;
    // Positions closer than 10 pixels are skipped; the skip, rounded up to a
    // power of two, becomes the step.
    for (int32 guard = 0; guard < 100000; ++guard)
    {
        int32 k = last + step;
        double position = startTicks + quantize->getGridPosition(k);
        // A quantize whose positions stop advancing must not run k away.
        while (pixelOf(position) - lastPixel <= 9 && position < endTicks && k - last < 65536)
            position = startTicks + quantize->getGridPosition(++k);
        // Ends the search when the range is used up, or when the room left holds no position far
        // enough from the last accepted one.
        if (position > endTicks || pixelOf(position) > endPixel || pixelOf(position) - lastPixel <= 9) break;
        int32 skipped = k - last;
        if (skipped > 1)
        {
            int32 power = 1;
            while (power < skipped)
                power *= 2;
            skipped = power;
        }
        // The step only grows. On an uneven grid the widest skip met so far applies to the rest of
        // the range, and the caller uses the final value for the whole of it.
        if (skipped > step) step = skipped;
        last += step;
        // Measured again from the accepted position, since rounding to a power of two can carry it
        // beyond the k tested above.
        lastPixel = pixelOf(startTicks + quantize->getGridPosition(last));
        accepted = true;
    }
    return accepted;
}

// Draws bar by bar, counting grid positions from each bar's own start, so the grid begins anew
// where the signature or the bar length changes. Without a musical ruler, a signature track or a
// MIDI quantize, the ruler draws its own grid.
void PMidiViewer::drawMidiEditorGrid(UDrawPort& port, const Veltraxon::Rect& area, PTimeScale* scale,
                                     bool /*snapActive*/, CmObject* gridQuantize, int32 gridLevel)
{
    if (!scale || area.right <= area.left) return;
    Veltraxon::ISignatureTrack* signature = scale->getDomain().getSignatureTrack();
    if (!scale->getDomain().isMusical() || !signature || !gridQuantize || !gridQuantize->isA("MMidiQuantize"))
    {
        scale->drawGrid(port, area, gridLevel, PTimeScale::kEditorColors);
        return;
    }
    auto* quantize = static_cast<MMidiQuantize*>(gridQuantize);
    const TTimeDomain& domain = scale->getDomain();
    TTime leftTime(domain, 0.0);
    scale->pixelToTime(area.left, leftTime);
    // Area to the left of time zero has no bars, so the walk begins at zero at the earliest.
    double position = std::max(0.0, leftTime.value);
    // Far left of any pixel, so that the first line passes the distance test. Half the minimum is
    // used because subtracting the full minimum from a positive x would overflow.
    int32 lastX = std::numeric_limits<int32>::min() / 2;
    for (int32 bars = 0; bars < 100000; ++bars)
    {
        Veltraxon::BarBeatPosition bar;
        // A bar that does not end after its start would leave the position where it is and repeat
        // the same bar until the guard runs out.
        if (!signature->getBarInfo(std::trunc(position), bar) || bar.barEnd <= bar.barStart) break;
        const double barStart = static_cast<double>(bar.barStart);
        const double barEnd = static_cast<double>(bar.barEnd);
        int32 startX = 0;
        scale->timeToPixel(TTime(domain, barStart), startX);
        if (startX >= area.right) break;
        int32 step = 1;
        // The answer is not needed: a bar too narrow for a second line comes back with step 1, and
        // the distance test below thins its lines.
        findGridStep(scale, quantize, barStart, barEnd, step);
        double previous = -1.0;
        for (int32 k = 0; k < 100000; k += step)
        {
            const double ticks = barStart + quantize->getGridPosition(k);
            // Stops at the bar's end, whose line belongs to the next bar, and also when a quantize
            // repeats a position instead of advancing.
            if (ticks >= barEnd || ticks <= previous) break;
            previous = ticks;
            int32 x = 0;
            scale->timeToPixel(TTime(domain, ticks), x);
            if (x >= area.right) break;
            // lastX carries over from bar to bar, so bar starts are thinned like other lines. With
            // bars 4 pixels wide, a line at 0 is followed by none at 4 or 8 and the next one at
            // 12.
            if (x < area.left || x - lastX <= 9) continue;
            // Bar starts take the strongest pen.
            UPen pen(PTimeScale::getGridColor(PTimeScale::kEditorColors, k == 0 ? 1 : 3));
            port.setPen(pen);
            port.moveTo(Veltraxon::Point(x, area.top));
            port.lineTo(Veltraxon::Point(x, area.bottom));
            lastX = x;
        }
        position = barEnd;
    }
}

// The answer is true even with the grid switched off, and then nothing has been drawn.
bool PMidiViewer::drawGrid(UDrawPort& port, const Veltraxon::Rect& rect)
{
    if (displayOptions & kDrawsGrid)
        drawMidiEditorGrid(port, rect, getTimeScale(), isSnapActive(), getGridQuantize(), getGridLevel());
    return true;
}

// Snaps within the bar that holds the time: mode 0 takes the nearer line, 1 the line at or before,
// any other mode the next line after. For lines at 1920 and 2040, a time of 1970 goes to 1920 in
// mode 0, and the exact middle, 1980, goes up to 2040. On false the time is unchanged and
// snapTimeToGrid turns to the base.
bool PMidiViewer::snapTimeMode(TTime& time, int32 mode)
{
    PTimeScale* scale = getTimeScale();
    CmObject* object = getGridQuantize();
    MContext* context = getFirstContext();
    MRoot* root = context ? context->getRoot() : nullptr;
    Veltraxon::ISignatureTrack* signature = root ? root->getSignatureTrack() : nullptr;
    if (!scale || !scale->getDomain().isMusical() || !signature || !object || !object->isA("MMidiQuantize"))
        return false;
    auto* quantize = static_cast<MMidiQuantize*>(object);
    // The search below looks at a single bar, so a quantize spanning several bars is left to the
    // caller.
    if (quantize->getNumBars() > 1) return false;
    const TTimeDomain musical(root->getTempoTrack(), signature);
    const double ticks = time.convertTo(musical);
    Veltraxon::BarBeatPosition bar;
    // A time before zero is looked up in the bar at zero, as there is none before it. The
    // unclamped ticks are still used for the distances.
    if (!signature->getBarInfo(std::trunc(std::max(0.0, ticks)), bar) || bar.barEnd <= bar.barStart) return false;
    const double barStart = static_cast<double>(bar.barStart);
    const double barEnd = static_cast<double>(bar.barEnd);
    int32 step = 1;
    // The same step as in the drawn grid, so time snaps to positions the present zoom can show and
    // not to ones hidden between them.
    findGridStep(barStart, barEnd, step);
    double lower = barStart;
    double upper = barEnd;
    for (int32 k = 0;; k += step)
    {
        // Walks up until the first position after the time. A time exactly on a line makes that
        // line the lower one, so snapping up moves it to the following line.
        const double position = barStart + quantize->getGridPosition(k);
        if (position > ticks)
        {
            // A grid that does not divide the bar evenly would reach past its end; the bar line is
            // then the upper neighbour.
            upper = std::min(position, barEnd);
            break;
        }
        lower = position;
        if (position >= barEnd) break;
    }
    double snapped = upper;
    if (mode == 1 || (mode == 0 && ticks - lower < upper - ticks)) snapped = lower;
    time.setTime(TTime(musical, snapped));
    return true;
}

// Separates three cases: a dragged right edge is snapped as a length, a left edge or an ordinary
// move as a position, and a size drag of neither edge not at all. True means the time was
// replaced.
bool PMidiViewer::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    if (object && object->isA("GSizeManipulator"))
    {
        auto* sizing = static_cast<GSizeManipulator*>(object);
        const uint32 edges = sizing->getSizeFlags();
        if (edges & GSizeManipulator::kRight)
        {
            // A dragged end lands on a whole note length from the event's
            // start, not on the nearest grid line.
            CmObject* sized = sizing->getObject();
            // False leaves the end where the mouse put it, as is wanted with snapping off or when
            // the sized object is no event of a shown part.
            if (!isSnapActive() || !canSnap(object) || !sized || !sized->isA("MEvent")) return false;
            auto* event = static_cast<MEvent*>(sized);
            MContext* context = contextOfEvent(event);
            if (!context) return false;
            const double start = event->getStart();
            // The mouse time is in seconds on the global line, the event's start in its part's own
            // time. The length is formed in part time, snapped there, and the resulting end is
            // converted back.
            const double length = context->toLocalTime(time.seconds()) - start;
            time.setTime(TTime(TTimeDomain::secondsDomain,
                               context->toGlobalTime(start + snapLength(start, length, 0))));
            return true;
        }
        if ((edges & GSizeManipulator::kLeft) == 0) return false;
    }
    CmObject* quantize = getGridQuantize();
    if (quantize && quantize->isA("MGridQuantize") && static_cast<MGridQuantize*>(quantize)->isUnquantized())
    {
        // Without a grid the time stays free, except that a negative one is pulled to zero.
        if (time.seconds() >= 0.0) return false;
        time.setTime(TTime(TTimeDomain::secondsDomain, 0.0));
        return true;
    }
    return MEventViewer::snapTime(time, y, object, mode);
}

// The bar-based grid comes first; times it declines, such as on a ruler that is not musical, take
// the base's grid.
bool PMidiViewer::snapTimeToGrid(TTime& time, int32 mode)
{
    PTimeScale* scale = getTimeScale();
    if (scale && scale->getDomain().isMusical() && snapTimeMode(time, mode)) return true;
    return MEventViewer::snapTimeToGrid(time, mode);
}

// Gives a length whose end has been snapped, in the part's time. It answers -1 only when there is
// no length setting, which snapLength takes as "keep the length given". A length of zero asks for
// a default: it is searched for even with snapping off.
double PMidiViewer::quantizeLength(double start, double length, int32 value)
{
    if (!lengthSnapSetting) return -1.0;
    if (!isSnapActive() && length > 0.0) return length;
    MContext* context = getFirstContext();
    if (!context) return length;
    // A negative length counts as zero, so the end never starts out before the event.
    const double end = start + std::max(length, 0.0);
    const double endSeconds = context->toGlobalTime(end);
    // The end is snapped, not the length itself. If an event at 1.0 has its end at 1.1 snapped
    // back to 1.0, the difference is 0 and the search below takes over; with the next line at 1.5
    // it gives a length of 0.5.
    double snapped = context->toLocalTime(snapSeconds(endSeconds, value, nullptr, 0)) - start;
    if (snapped > 0.0) return snapped;
    // Snapped onto the start or before it: the next grid position up, so
    // that a note never loses its length.
    for (double nudge : {0.0, 0.000001})
    {
        // Mode 2 takes the next line after the time. An end that conversion leaves a hair before
        // the start's line would find that same line again, so the second try begins a millionth
        // of a second later.
        TTime upper(TTimeDomain::secondsDomain, endSeconds + nudge);
        if (snapTimeToGrid(upper, 2)) snapped = context->toLocalTime(upper.seconds()) - start;
        if (snapped > 0.0) return snapped;
    }
    return snapped;
}

// ---------------------------------------------------------------------------
// Events and contexts

void PMidiViewer::accessorCreated(MAccessor* accessor, MContext* context) const
{
    // Set so that an accessor prepared here yields notes only; the loops that walk one need no
    // test for other event classes.
    if (accessor) accessor->setFilter(&midiViewerNoteFilter());
    MEventViewer::accessorCreated(accessor, context);
}

// Events other than notes have no pitch to move and count as locked. For null the base alone
// decides.
bool PMidiViewer::isVerticalLocked(MEvent* event)
{
    return MEventViewer::isVerticalLocked(event) || (event && !midiViewerIsNote(event));
}

bool PMidiViewer::addContext(MContext* context)
{
    if (!MEventViewer::addContext(context)) return false;
    // The added context may have become the first one, whose part supplies the grid.
    attachQuantize();
    return true;
}

bool PMidiViewer::setCurrentContext(MContext* context)
{
    if (!MEventViewer::setCurrentContext(context)) return false;
    attachQuantize();
    // The lanes come last: by now the base has switched contexts and the new quantize is attached,
    // so a lane that asks the viewer gets the new state.
    for (IMidiViewerLane* lane : lanes)
    {
        lane->followViewerContexts(context);
        lane->redrawLane();
    }
    return true;
}

bool PMidiViewer::removeContext(MContext* context)
{
    if (!MEventViewer::removeContext(context)) return false;
    // Removing the first context makes another part supply the grid, or leaves it to the setup.
    attachQuantize();
    return true;
}

GSelection* PMidiViewer::createSelection()
{
    // A new selection is announced at the next idle update, even before anything is added to it.
    setViewerFlag(kSelectionBroadcastPending, true);
    return new MMidiEventSelection(this, this);
}

// Centres the view on the stretch of rows with the most notes in the first context. Unless forced,
// it does nothing when a note's row is already visible. Take notes in rows 40, 42, 43 and 90 and a
// view 20 rows high: the first window holding three of them starts at row 23, its used rows run
// from 40 to 43, and row 41 is centred.
void PMidiViewer::scrollToNotes(bool force)
{
    UScrollView* scroller = enclosingScrollView();
    URect visible;
    if (!scroller || !getVisibleRect(visible)) return;
    int32 topValue = 0, bottomValue = 0;
    if (!valueAtY(visible.top, topValue) || !valueAtY(visible.bottom - 1, bottomValue)) return;
    const int32 top = valueToRow(topValue);
    const int32 bottom = valueToRow(bottomValue);
    const int32 highest = maxValue();
    if (highest < 0) return;
    // Two more than the highest value: one because rows count from 0, one because row highest + 1
    // is accepted below.
    std::vector<int32> counts(static_cast<size_t>(highest) + 2, 0);
    bool any = false;
    MContext* context = getFirstContext();
    if (MAccessor* notes = context ? createAccessor(MAccessor::kRead, context) : nullptr)
    {
        while (MEvent* note = notes->next())
        {
            int32 value = note->getVertical();
            // With transposed display a note is drawn away from its stored pitch, and the row on
            // screen is what matters here.
            if (isDisplayTransposed()) value += transposeAt(context->getEventStart(note), context);
            const int32 row = valueToRow(value);
            // Rows may be numbered upwards or downwards on the screen, so the smaller of the two
            // edges has to be worked out.
            if (!force && row >= std::min(top, bottom) && row <= std::max(top, bottom))
            {
                notes->release();
                return;
            }
            if (row < 0 || row > highest + 1) continue;
            ++counts[static_cast<size_t>(row)];
            any = true;
        }
        notes->release();
    }
    // Stays the target when the context has no usable notes.
    int32 target = getCenterRow();
    if (any)
    {
        // Limited to the highest value so that at least one window fits into the counts when the
        // view is taller than the whole pitch range.
        const int32 span = std::min(std::abs(top - bottom), highest);
        int32 bestStart = 0, bestCount = -1;
        for (int32 start = 0; start + span <= highest + 1; ++start)
        {
            int32 count = 0;
            for (int32 row = start; row <= start + span; ++row)
                count += counts[static_cast<size_t>(row)];
            // The lowest window of equals wins.
            if (count > bestCount)
            {
                bestCount = count;
                bestStart = start;
            }
        }
        // The winning window can have empty rows at its edges. Narrowing it to the rows in use
        // puts the notes themselves in the middle.
        int32 first = -1, last = -1;
        for (int32 row = bestStart; row <= bestStart + span; ++row)
            if (counts[static_cast<size_t>(row)] > 0)
            {
                if (first < 0) first = row;
                last = row;
            }
        target = first < 0 ? (bestStart + bestStart + span) / 2 : (first + last) / 2;
    }
    int32 y = 0;
    yOfValue(rowToValue(target), y);
    // The horizontal position is kept. Near the top the offset is held at zero instead of
    // scrolling beyond the edge.
    scroller->scrollTo(visible.left, std::max(0, y - visible.getHeight() / 2));
}

// ---------------------------------------------------------------------------
// Velocities

int32 PMidiViewer::getVelocity(MEvent* event)
{
    // 0 for anything that is not a note, null included.
    return midiViewerIsNote(event) ? static_cast<MMidiNote*>(event)->getData2() : 0;
}

void PMidiViewer::setVelocity(MEvent* event, int32 value)
{
    // The value is narrowed to eight bits, so it must already be in the velocity range when it
    // arrives. Other events are left alone.
    if (midiViewerIsNote(event)) static_cast<MMidiNote*>(event)->setData2(static_cast<uint8>(value));
}

// Create the command before setting a new velocity, because the note's value is read here. Null
// when there is nothing to edit; otherwise the new object goes to the caller.
MCommand* PMidiViewer::createVelocityCommand(MEvent* event, MContext* context)
{
    if (!midiViewerIsNote(event) || !context) return nullptr;
    auto* note = static_cast<MMidiNote*>(event);
    return new MMidiCVerticalCommand(note, context->getContentNode(), note->getValue());
}

void PMidiViewer::previewNote(MEvent* event, MContext* context)
{
    if (!isEditFeedbackOn() || !midiViewerIsNote(event)) return;
    // Notes still held from an earlier preview are ended first, so repeated previews do not pile
    // up.
    stopHeldFeedback();
    playFeedback(true, event, context, true, true);
}

void PMidiViewer::velocitiesChanged()
{
    invalidate();
    for (IMidiViewerLane* lane : lanes)
        if (lane->getLaneKind() == kVelocityLane) lane->redrawLane();
}

// ---------------------------------------------------------------------------
// Note feedback

int32 PMidiViewer::getPreviewPitch()
{
    return midiViewerPreview().pitch;
}

// Plays the note as it is, with its own length and velocity. A note whose velocity was set to 0
// serves as the end of a sounding one.
void PMidiViewer::playOnTrack(MMidiNote* note, MContext* context)
{
    if (MMidiTrack* track = midiViewerTrackOf(context)) track->auditionEvent(note, context, false);
}

// Starts or stops the track's single preview note. For a stop only the context matters: the track
// knows what it is sounding, and pitch, velocity and channel are not used.
void PMidiViewer::previewOnTrack(int32 pitch, int32 velocity, int32 channel, bool on, MContext* context)
{
    MMidiTrack* track = midiViewerTrackOf(context);
    if (!track) return;
    if (!on)
    {
        track->stopPreviewNote();
        return;
    }
    // Lives on the stack and is gone when the call returns.
    MMidiNote preview(static_cast<uint8>(pitch), static_cast<uint8>(velocity));
    preview.setChannel(channel);
    track->auditionEvent(&preview, context, true);
}

// Sounds or ends a note in one of two ways. Without hold, one preview sounds until another pitch
// or an "off" call replaces it; this serves drags. With hold, a copy plays with its own length
// and, while the mouse is down, is remembered for stopHeldFeedback. The retrigger flag matters
// only without hold.
void PMidiViewer::playFeedback(bool on, MEvent* event, MContext* context, bool hold, bool retrigger)
{
    if (!context) context = getFirstContext();
    if (!context) return;
    MMidiNote* note = midiViewerIsNote(event) ? static_cast<MMidiNote*>(event) : nullptr;
    MidiViewerPreview& preview = midiViewerPreview();
    if (!on)
    {
        // This is how a held note is ended. It goes straight to the track and leaves the short
        // preview running, while any other "off" call ends that preview.
        if (note && note->getData2() == 0)
        {
            playOnTrack(note, context);
            return;
        }
        if (preview.pitch >= 0)
        {
            previewOnTrack(preview.pitch, 0, preview.channel, false, context);
            preview.pitch = -1;
        }
        return;
    }
    if (!note) return;
    // For example, a note of pitch 60 in a part transposed by -12 sounds as 48, and 120 transposed
    // by +12 is held at 127.
    if (!hold)
    {
        int32 pitch = note->getData1();
        // The sounding pitch: the part's transposition unless the display
        // shows transposed pitches already.
        if (!isDisplayTransposed())
            if (MEvent* owner = context->getOwner(); owner && owner->isA("MMidiPartEvent"))
                pitch += static_cast<int16>(static_cast<MMidiPartEvent*>(owner)->getTranspose());
        pitch = std::clamp(pitch, 0, 127);
        const int32 channel = getTrackChannel() >= 0 ? getTrackChannel() : note->getChannel();
        if (preview.pitch >= 0)
        {
            // A drag that stays on one pitch calls this again and again; without this test the
            // note would be struck each time.
            if (preview.pitch == pitch && !retrigger) return;
            previewOnTrack(preview.pitch, 0, preview.channel, false, context);
        }
        previewOnTrack(pitch, note->getData2(), channel, true, context);
        preview.pitch = pitch;
        preview.channel = channel;
        return;
    }

    // Works on a copy, since the length and later the velocity are changed for playing and the
    // note in the part must keep its own.
    auto* copy = static_cast<MMidiNote*>(note->clone());
    if (!copy) return;
    if (const UValue* limit = PMidiSetup::instance()->findValue("maxFeedbackTime"))
    {
        // The setting is in milliseconds: 1500 gives 1.5 seconds. A longer note is shortened for
        // playing, a shorter one left alone.
        const double longest = limit->getValue() / 1000.0;
        if (context->eventLengthToSeconds(note, note->getLength()) > longest)
            copy->setLength(context->secondsToEventLength(note, longest));
    }
    // With no button down, or outside a click that set mouseHeld, no release would follow to end
    // the note. It plays for its length and the copy is let go here.
    if (UController::instance().getMouseButtons() == 0 || !mouseHeld)
    {
        playOnTrack(copy, context);
        copy->releaseRef();
        return;
    }
    // A held note struck again at its velocity keeps sounding; at another
    // velocity the old one ends and the new one sounds.
    bool keepsSounding = false;
    for (auto it = heldNotes.begin(); it != heldNotes.end();)
    {
        MMidiNote* held = *it;
        // A held note is the same one when status and pitch agree; velocity is left out because
        // the next step depends on it.
        if (held->getStatus() != copy->getStatus() || held->getData1() != copy->getData1())
        {
            ++it;
            continue;
        }
        const int32 former = held->getData2();
        // The former velocity is read first, because zero turns the held copy into the message
        // that ends it.
        held->setData2(0);
        if (former != copy->getData2())
            playOnTrack(held, context);
        else
            keepsSounding = true;
        held->releaseRef();
        it = heldNotes.erase(it);
    }
    if (!keepsSounding) playOnTrack(copy, context);
    // Stored even when nothing was played, because it replaces the entry just erased and is what
    // ends the sound later. The list takes over the clone's reference.
    heldNotes.push_back(copy);
}

// Safe to call with nothing held, so the mouse and drag handlers need not check.
void PMidiViewer::stopHeldFeedback()
{
    std::vector<MMidiNote*> held;
    // The list is emptied before the notes are ended, so it does not name notes already released.
    held.swap(heldNotes);
    for (MMidiNote* note : held)
    {
        // Velocity 0 is what makes playFeedback send this note to the track as an end instead of
        // stopping the short preview.
        note->setData2(0);
        note->setLength(0.0);
        playFeedback(false, note, nullptr, false, false);
        note->releaseRef();
    }
}

// ---------------------------------------------------------------------------
// Click, drag and hover feedback

void PMidiViewer::eventClicked(MEvent* event, bool held)
{
    // mouseHeld is changed for this click only. playFeedback reads it to decide whether the note
    // is kept, and the former state returns afterwards.
    const bool before = mouseHeld;
    mouseHeld = held;
    if (midiViewerIsNote(event))
    {
        // A second click on the same note keeps the context already stored; a new note starts
        // without one and plays in the first context.
        if (event != feedbackNote) setFeedbackEvent(static_cast<MMidiNote*>(event), nullptr);
        playClickFeedback();
    }
    else
        setFeedbackEvent(nullptr, nullptr);
    mouseHeld = before;
}

// Plays the clicked note alone, or with the command key and a click of button value 1, the chord
// around it.
void PMidiViewer::playClickFeedback()
{
    if (!feedbackNote || !isEditFeedbackOn()) return;
    UController& ui = UController::instance();
    if (ui.getClickButtons() != 1 || !(ui.getModifiers() & UController::kCommand))
    {
        playFeedback(true, feedbackNote, feedbackContext, true, false);
        return;
    }
    // The chord: every event starting close to the note, earlier ones in
    // the list too, in time order.
    MContext* context = feedbackContext ? feedbackContext : getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    constexpr double kChordSpread = 0.03;
    constexpr double kChordReach = 0.5;
    // Times are in seconds. For a note at 4.00, events at 3.98 and 4.02 belong to the chord and
    // one at 4.05 does not; the walk ends at the first event after 4.50, which relies on the node
    // giving events by rising start.
    const double start = context->getEventStart(feedbackNote);
    std::vector<MEvent*> chord;
    accessor->first();
    while (MEvent* each = accessor->next())
    {
        const double at = context->getEventStart(each);
        if (at > start + kChordReach) break;
        if (at < start - kChordReach) continue;
        if (std::abs(at - start) <= kChordSpread)
        {
            // Each event is retained because the accessor is released before playing. This
            // accessor comes from the node, not from the viewer, so other event classes may be
            // among them; playFeedback ignores those.
            each->retain();
            chord.push_back(each);
        }
    }
    accessor->release();
    for (MEvent* each : chord)
    {
        playFeedback(true, each, context, true, false);
        each->releaseRef();
    }
}

// Sounds the pitch under the mouse during a drag, with channel and velocity of the note last
// clicked. Without such a note there is nothing to imitate.
void PMidiViewer::playPitchAt(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!feedbackNote) return;
    int32 pitch = 0;
    if (!valueAtY(where.y, pitch)) return;
    if (stateFlags & kDragFromHere)
    {
        int32 startPitch = 0;
        // The click has already sounded this pitch, so the drag stays silent until it reaches
        // another one.
        if (pack && valueAtY(pack->getStartPoint().y, startPitch) && startPitch == pitch) return;
        // Cleared once the pitch has changed, so that coming back to the starting pitch is heard.
        stateFlags &= ~kDragFromHere;
    }
    // A temporary note that serves one call. playFeedback remembers just its pitch and channel, so
    // it can be released straight after.
    auto* preview = new MMidiNote(static_cast<uint8>(std::clamp(pitch, 0, kMaxPitch)), 60);
    preview->setChannel(feedbackNote->getChannel());
    preview->setData2(feedbackNote->getData2());
    playFeedback(true, preview, nullptr, false, false);
    preview->releaseRef();
}

// Null when the unit controller is missing or of another class; the hover code then shows no
// pitch.
UValue* PMidiViewer::getMouseNoteValue()
{
    GEditUnitController* unit = getUnitController();
    if (!unit || !unit->isA("MMidiEditController")) return nullptr;
    return static_cast<MMidiEditController*>(unit)->findValue("mouseNoteValue");
}

void PMidiViewer::updateHoverFeedback(const Veltraxon::Point& where)
{
    if (UValue* pitchValue = getMouseNoteValue())
    {
        int32 pitch = 0;
        if (valueAtY(where.y, pitch))
        {
            // Compared first, so that moving within a row does not set the value again. Outside
            // the pitch rows the last reading stays.
            if (pitchValue->getValue() != pitch) pitchValue->setValue(pitch);
            if (!pitchValue->isEnabled()) pitchValue->setEnabled(true);
        }
    }
    PTimeEditController* controller = findTimeEditController();
    TTime time(TTimeDomain::secondsDomain, 0.0);
    if (controller && controller->getMouseTimeValue() && pixelToTime(where.x, time))
    {
        // The time shown is the one getHoverTime returns, not necessarily the one exactly below
        // the mouse.
        const TTime hover(TTimeDomain::secondsDomain, getHoverTime(time.seconds(), where.y, this, 1));
        controller->setMouseTime(hover);
        if (!controller->isMouseTimeEnabled()) controller->setMouseTimeEnabled(true);
        // The info line shows the time from its own value, not the ruler's.
        if (TTimeValue* display = controller->getMouseTimeDisplay())
        {
            display->setTime(hover);
            if (!display->isEnabled()) display->setEnabled(true);
        }
    }
}

bool PMidiViewer::onMouseLeave(const Veltraxon::Point& where)
{
    const bool answer = MEventViewer::onMouseLeave(where);
    // The readings are disabled, not cleared. The next mouse move inside the view writes and
    // enables them again.
    if (UValue* pitchValue = getMouseNoteValue()) pitchValue->setEnabled(false);
    if (PTimeEditController* controller = findTimeEditController(); controller && controller->getMouseTimeValue())
    {
        controller->setMouseTimeEnabled(false);
        if (TTimeValue* display = controller->getMouseTimeDisplay()) display->setEnabled(false);
    }
    return answer;
}

// Records whether the drag began in this viewer, which playPitchAt needs to keep the starting
// pitch quiet.
bool PMidiViewer::onDragEnter(const Veltraxon::Point& where, UDragPack* pack)
{
    if (pack && pack->isSource(this))
        stateFlags |= kDragFromHere;
    else
        stateFlags &= ~kDragFromHere;
    return MEventViewer::onDragEnter(where, pack);
}

bool PMidiViewer::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    // Only drags of the viewer's own events sound; material from elsewhere has no clicked note to
    // take a velocity from.
    if (isEditFeedbackOn() && pack && pack->isSource(this)) playPitchAt(where, pack);
    return MEventViewer::onDragOver(where, pack);
}

// The order decides who gets the press: velocity editing first, then the scrub and speaker tools,
// which act at once and need no manipulator. The select tool sounds the event and still goes on to
// the base.
GManipulator* PMidiViewer::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    if (PVelocityManipulator::canEditVelocity(this, tool, "MMidiNote", where))
        return new PVelocityManipulator(this, this, this, "MMidiNote", where);
    if (tool && isScrubTool(tool))
    {
        scrubMouseDown(where);
        return nullptr;
    }
    if (tool && tool->isA("PSpeakerTool"))
    {
        speakerMouseDown(where);
        return nullptr;
    }
    // A press of the select tool on an event is a click on it.
    if (tool && tool->isA("GSelectTool"))
    {
        MEvent* found = nullptr;
        MContext* context = nullptr;
        if (findEventAt(where, found, context) && found)
            eventClicked(found, UController::instance().getMouseButtons() != 0);
    }
    return MEventViewer::createManipulator(tool, where);
}

bool PMidiViewer::onMouseMove(const Veltraxon::Point& where)
{
    // Asks the same question as createManipulator, so the velocity cursor appears exactly where a
    // press would edit the velocity.
    if (!PVelocityManipulator::canEditVelocity(this, getTool(), "MMidiNote", where))
    {
        const bool answer = MEventViewer::onMouseMove(where);
        updateHoverFeedback(where);
        return answer;
    }
    UCursor* cursor = PVelocityManipulator::getVelocityCursor();
    UController::instance().setCursor(cursor, this);
    // The reference that came with the cursor is given back once it has been set.
    if (cursor) cursor->releaseRef();
    updateHoverFeedback(where);
    return true;
}

bool PMidiViewer::onMouseUp(const Veltraxon::Point& where)
{
    // A click kept its notes sounding for this moment; the release ends them before the base
    // handles it.
    stopHeldFeedback();
    mouseHeld = false;
    return MEventViewer::onMouseUp(where);
}

bool PMidiViewer::onDragLeave(const Veltraxon::Point& where, UDragPack* pack)
{
    // Two calls because there are two kinds of sound: the first ends the short preview of the
    // drag, the second the notes held since the click.
    playFeedback(false, nullptr, nullptr, false, false);
    stopHeldFeedback();
    return MEventViewer::onDragLeave(where, pack);
}

int32 PMidiViewer::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    // As on leaving, both kinds of sound end before the drop changes any events.
    playFeedback(false, nullptr, nullptr, false, false);
    stopHeldFeedback();
    return MEventViewer::onDrop(where, pack);
}

void PMidiViewer::moveSelectionVertically(int32 steps, const char16* title)
{
    // The move comes first so that the feedback below plays the new pitch. With several notes
    // selected just the first one sounds.
    MEventViewer::moveSelectionVertically(steps, title);
    std::vector<MEvent*> selected;
    getSelectedEvents(selected, "MMidiNote");
    if (selected.empty()) return;
    auto* first = static_cast<MMidiNote*>(selected.front());
    if (first != feedbackNote) setFeedbackEvent(first, contextOfEvent(first));
    if (isEditFeedbackOn()) playFeedback(true, feedbackNote, feedbackContext, true, false);
}

// The height is passed on to quantizeLength as its value argument. A negative answer means no
// length could be formed, so the given one stays.
double PMidiViewer::snapLength(double start, double length, int32 y)
{
    const double snapped = quantizeLength(start, length, y);
    return snapped < 0.0 ? length : snapped;
}

// ---------------------------------------------------------------------------
// Selection

void PMidiViewer::selectionWillChange(GSelection* selection)
{
    // Marks that this viewer is passing a change on. Lanes that are doing the same are skipped
    // below, which keeps a change from going round in a circle.
    stateFlags |= kForwardingSelection;
    MEventViewer::selectionWillChange(selection);
    for (IMidiViewerLane* lane : lanes)
        if (!lane->isLaneForwarding()) lane->laneSelectionPhase(selection, false);
    stateFlags &= ~kForwardingSelection;
    setViewerFlag(kSelectionBroadcastPending, true);
}

void PMidiViewer::selectionChanged(GSelection* selection)
{
    stateFlags |= kForwardingSelection;
    if (isAutoSelectControllers())
    {
        // Done before the base and the lanes are told, so that they hear of the selection with its
        // controllers already in it.
        MidiViewerAutoRange& last = midiViewerAutoRange();
        double start = 0.0, end = 0.0;
        if (selectedNotesRange(start, end))
        {
            // The same notes again: what else is selected stays.
            selectControllersInRange(start, end, start == last.start && end == last.end);
            last.start = start;
            last.end = end;
        }
        else
            last = MidiViewerAutoRange();
    }
    MEventViewer::selectionChanged(selection);
    for (IMidiViewerLane* lane : lanes)
        if (!lane->isLaneForwarding()) lane->laneSelectionPhase(selection, true);
    stateFlags &= ~kForwardingSelection;
    setViewerFlag(kSelectionBroadcastPending, true);
}

// Many selection changes between two idle updates lead to a single broadcast, because they all set
// the same flag.
void PMidiViewer::idleUpdate()
{
    if (hasViewerFlag(kSelectionBroadcastPending))
    {
        broadcastSelection();
        setViewerFlag(kSelectionBroadcastPending, false);
    }
    MEventViewer::idleUpdate();
}

void PMidiViewer::broadcastSelection()
{
    // Refreshed for every pending change, including those that end at one of the returns below.
    updateInfoView();
    // A change another editor made is not sent back to it.
    if (stateFlags & kChangeFromElsewhere)
    {
        // The mark counts for one broadcast only; the next change made here is sent again.
        stateFlags &= ~kChangeFromElsewhere;
        return;
    }
    UWindow* window = getWindow();
    FMessenger* messenger = FMessenger::instance();
    UDesktop* desktop = UDesktop::getDesktop();
    // Only a viewer in the active window speaks, so several open editors do not all announce the
    // same change.
    if (!window || window != UDesktop::getActiveWindow() || !messenger || !desktop) return;
    auto* message = new FMessage("Selection Changed");
    // Delivered later: the message holds what it names until then.
    message->setObject("Initiator", this, 2);
    auto* contexts = new CmLinkedList;
    std::vector<MContext*> own;
    getContexts(own);
    for (MContext* context : own)
        contexts->add(context);
    message->setObject("ContextList", contexts, 1);
    messenger->postMessage(static_cast<CmObject*>(desktop), message, false);
}

// True as soon as one shown part is in both lists. Content nodes are compared because two editors
// can show the same part through contexts of their own.
bool PMidiViewer::sharesPartWith(CmContainer& contexts)
{
    std::vector<MContext*> own;
    getContexts(own);
    bool shared = false;
    CmIterator* each = contexts.newIterator();
    while (!shared && !each->done())
    {
        CmObject* object = each->next();
        auto* other = object && object->isA("MContext") ? static_cast<MContext*>(object) : nullptr;
        if (!other || !other->getContentNode()) continue;
        for (MContext* mine : own)
            if (mine->getContentNode() == other->getContentNode()) shared = true;
    }
    delete each;
    return shared;
}

// Redraws when another editor has changed the selection in a shared part. The pending flag then
// brings about an update of the info view, while kChangeFromElsewhere stops broadcastSelection
// from answering with a message of its own.
bool PMidiViewer::answerSelectionChanged(FMessage& message)
{
    CmObject* initiator = message.getObject("Initiator");
    auto* contexts = dynamic_cast<CmContainer*>(message.getObject("ContextList"));
    if (initiator == static_cast<CmObject*>(this) || !contexts || countContexts() == 0) return false;
    if (!sharesPartWith(*contexts)) return false;
    invalidate();
    for (IMidiViewerLane* lane : lanes)
        if (lane->getLaneKind() == kVelocityLane) lane->redrawLane();
    stateFlags |= kChangeFromElsewhere;
    setViewerFlag(kSelectionBroadcastPending, true);
    return true;
}

bool PMidiViewer::selectedNotesRange(double& start, double& end)
{
    // Opposite extremes, so that the first note sets both ends. When no note is found they remain
    // and the answer is false.
    start = std::numeric_limits<double>::max();
    end = 0.0;
    bool found = false;
    std::vector<MEvent*> selected;
    getSelectedEvents(selected, "MMidiNote");
    for (MEvent* note : selected)
    {
        MContext* context = contextOfEvent(note);
        if (!context) continue;
        found = true;
        start = std::min(start, context->getEventStart(note));
        double noteEnd = context->getEventEnd(note);
        MDataNode* node = context->getContentNode();
        if (isNoteContextRangeAllowed() && node)
        {
            // To the start of the next note that outlasts this one, else to
            // the part's end.
            const double localEnd = note->getStart() + note->getLength();
            // Say a note ends at 1, a chord partner after it in the list also ends at 1, and a
            // later note runs from 2 to 3. The partner does not outlast it and is passed over, so
            // the range extends to 2.
            bool reached = false;
            bool after = false;
            for (int32 i = 0, n = node->count(); i < n && !reached; ++i)
            {
                MEvent* next = node->eventAt(i);
                if (!after)
                {
                    // Notes are considered only after the note itself has been met, so the order
                    // of the node's list decides what "next" means.
                    after = next == note;
                    continue;
                }
                if (!midiViewerIsNote(next) || next->getStart() + next->getLength() <= localEnd) continue;
                noteEnd = context->getEventStart(next);
                reached = true;
            }
            if (!reached)
                if (MEvent* part = context->getOwner(); part && part->isPart())
                    if (auto* edit = dynamic_cast<MEditContext*>(context))
                        if (MContext* parent = edit->getParent()) noteEnd = parent->getEventEnd(part);
        }
        end = std::max(end, noteEnd);
    }
    return found;
}

void PMidiViewer::selectControllersInRange(double start, double end, bool keepOthers)
{
    GSelection* selection = getSelection();
    if (!selection) return;
    for (IMidiViewerLane* lane : lanes)
    {
        // Velocity lanes show the notes themselves and have no events of their own to select.
        MEditUnit* unit = lane->getLaneKind() == kVelocityLane ? nullptr : lane->getLaneEditUnit();
        if (!unit) continue;
        std::vector<MContext*> contexts;
        unit->getContexts(contexts);
        for (MContext* context : contexts)
        {
            if (!unit->isContextEditable(context)) continue;
            MAccessor* events = unit->createAccessor(MAccessor::kRead, context);
            if (!events) continue;
            while (MEvent* event = events->next())
            {
                const double at = context->getEventStart(event);
                // The end is excluded: a controller exactly where the range ends belongs to
                // whatever follows.
                const bool inside = at >= start && at < end;
                if (inside && !selection->contains(event))
                    selection->add(event);
                else if (!inside && !keepOthers && selection->contains(event))
                    selection->remove(event);
            }
            events->release();
        }
    }
}

// Adds accepted events to the selection and removes nothing, so what was selected stays. The
// answer is 0 when there is no selection or no accessor.
int32 PMidiViewer::selectByFilter(MEventFilter& filter)
{
    GSelection* selection = getSelection();
    if (!selection) return 0;
    std::vector<MContext*> contexts;
    getContexts(contexts);
    for (MContext* context : contexts)
    {
        if (!isContextEditable(context)) continue;
        // A filter that carries a context is moved along with the loop, so each part's events are
        // judged in their own context.
        if (auto* select = dynamic_cast<MSelectEventFilter*>(&filter)) select->context = context;
        MAccessor* events = createAccessor(MAccessor::kRead, context);
        if (!events) return 0;
        while (MEvent* event = events->next())
            if (filter.accepts(event)) selection->add(event);
        events->release();
    }
    selectionChanged(selection);
    return hasViewerFlag(kInTrackSubView) ? 2 : 1;
}

// kNotMine says the name is unknown here and lets notify try other commands, while 0 is a real
// answer: the command is known but cannot run. A check returns before anything is changed.
int32 PMidiViewer::interpretSelectCommand(GAction& action, bool checkOnly)
{
    const bool equal = midiViewerIs(action.getName(), "Select Equal Pitch");
    const bool same = midiViewerIs(action.getName(), "Select Same Pitch");
    const bool controllers = midiViewerIs(action.getName(), "Select Controllers in Note Range");
    if (!equal && !same && !controllers) return kNotMine;
    GSelection* selection = getSelection();
    if (!selection || selection->isA("PRangeSelection")) return 0;
    if (checkOnly) return 1;
    if (controllers)
    {
        double start = 0.0, end = 0.0;
        // Without selected notes the command counts as done and the selection stays as it is.
        if (!selectedNotesRange(start, end)) return 1;
        // Announced before and after the change, which lets the lanes follow both phases.
        selectionWillChange(selection);
        selectControllersInRange(start, end, false);
        selectionChanged(selection);
        return 1;
    }
    MContext* first = getFirstContext();
    if (!first) return 0;
    if (equal)
    {
        MEqualPitchEventsFilter filter(first);
        // The filter needs to live only for this call, so the stack is enough.
        return selectByFilter(filter);
    }
    MSamePitchEventsFilter filter(first);
    return selectByFilter(filter);
}

// ---------------------------------------------------------------------------
// Messages and actions

int32 PMidiViewer::interpretInsertLength(GAction& action, bool checkOnly)
{
    // The value's text entry treats "T" and "." as switches, so asking must
    // not hand it the name.
    if (checkOnly) return 1;
    PTimeEditController* controller = getTimeEditController();
    UValue* length = controller ? controller->findValue("lengthSnap") : nullptr;
    if (length)
    {
        FString name;
        name.assign(action.getName().text8());
        // The names are 8-bit text, but the value reads wide text, so the copy is converted first.
        name.toWideString();
        length->fromString(name.text16());
    }
    return 1;
}

int32 PMidiViewer::interpretSnapEvents(GAction& action, bool checkOnly)
{
    MContext* context = getFirstContext();
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!methods) return 0;
    // "Snap Events" has no code of its own: renamed to the MIDI category's "Quantize", it is
    // handed to the edit methods of the first context.
    action.setCategory("MIDI");
    action.setName("Quantize");
    return methods->interpretCommand(this, &action, checkOnly);
}

int32 PMidiViewer::answerPlayFeedback(FMessage& message)
{
    CmObject* object = message.getObject("Event");
    if (!object || !object->isA("MMidiNote")) return -1;
    // The note is remembered even with feedback off, because a drag that follows takes channel and
    // velocity from it.
    if (object != feedbackNote) setFeedbackEvent(static_cast<MMidiNote*>(object), nullptr);
    if (isEditFeedbackOn()) playFeedback(true, feedbackNote, feedbackContext, true, false);
    return 1;
}

// -1 means there is no snapping, 0 that the question goes on to the base, and 1 that the result
// has been filled in.
int32 PMidiViewer::answerSnapRange(FMessage& message)
{
    if (!isSnapActive()) return -1;
    CmObject* object = message.getObject("Result");
    if (!object || !object->isA("TTime")) return 0;
    auto& result = *static_cast<TTime*>(object);
    const int64 kind = message.getInt("RelTimeType");
    if (kind == 0)
    {
        // The insert length, else one grid step.
        MContext* context = getFirstContext();
        const double length = context ? quantizeLength(0.0, 0.0, 0) : -1.0;
        if (length > 0.0)
        {
            // Two converted times are subtracted because one alone includes the part's position.
            // With a part at 10 seconds and a length of half a second, 10.5 - 10 gives 0.5.
            const double seconds = context->toGlobalTime(length) - context->toGlobalTime(0.0);
            result.setTime(TTime(TTimeDomain::secondsDomain, seconds));
            return 1;
        }
    }
    return getSnapStep(result) ? 1 : 0;
}

// "Interpret" runs a command and "CanInterpret" only asks, and both take the same path with the
// check flag set for the second. Whatever is not answered here reaches the base.
bool PMidiViewer::notify(FMessage& message)
{
    const bool interpret = message.isMessage("Interpret");
    if (interpret || message.isMessage("CanInterpret"))
    {
        CmObject* object = midiViewerAction(message);
        if (!object) return GCommandManager::answer(message, -1);
        auto& action = *static_cast<GAction*>(object);
        const FString& category = action.getCategory();
        if (midiViewerIs(category, kInsertLengthCategory))
            return GCommandManager::answer(message, interpretInsertLength(action, !interpret));
        // Commands of this category get the viewer's length setting attached and then continue to
        // the base.
        if (midiViewerIs(category, "MIDI") && lengthSnapSetting)
            action.setObject("Length Snap", lengthSnapSetting, false);
        if (midiViewerIs(category, "Edit"))
        {
            const int32 answer = interpretSelectCommand(action, !interpret);
            if (answer != kNotMine) return GCommandManager::answer(message, answer);
        }
        // Reached only when the select commands returned kNotMine, so a select command that
        // answered 0 does not come this far.
        if (midiViewerIs(category, "Edit") && midiViewerIs(action.getName(), "Snap Events"))
        {
            const int32 answer = interpretSnapEvents(action, !interpret);
            if (answer != 0) return GCommandManager::answer(message, answer);
        }
        return MEventViewer::notify(message);
    }
    // No return here: the base gets this message too, whether or not it concerned a part shown in
    // this viewer.
    if (message.isMessage("Selection Changed")) answerSelectionChanged(message);
    if (message.isMessage("Play Feedback")) return GCommandManager::answer(message, answerPlayFeedback(message));
    if (message.isMessage("GetSnapRange"))
    {
        const int32 answer = answerSnapRange(message);
        if (answer != 0) return GCommandManager::answer(message, answer);
        return MEventViewer::notify(message);
    }
    if (message.isMessage("Snap OnOff"))
    {
        PTimeScale* scale = getTimeScale();
        // The setting can change which lines a musical ruler shows, so the view is drawn again;
        // other rulers need no redraw.
        if (scale && scale->getDomain().isMusical()) invalidate();
        return GCommandManager::answer(message, 2);
    }
    return MEventViewer::notify(message);
}

// Reacts by sender. Changes of the quantize and the ruler are handled and then still passed to the
// base at the end, while the selection and the root return early.
void PMidiViewer::update(CmObject* sender, int32 message)
{
    if (sender && sender == attachedQuantize)
    {
        invalidate();
        for (IMidiViewerLane* lane : lanes)
            lane->redrawLane();
    }
    else if (sender && sender == peekSelection())
    {
        // The message itself is handled at the next idle update, together with any others that
        // arrive before it.
        setViewerFlag(kSelectionBroadcastPending, true);
        return;
    }
    else if (PTimeScale* scale = getTimeScale(); sender && scale && sender == scale)
    {
        // The hover time is written in the ruler's domain.
        if (PTimeEditController* controller = findTimeEditController())
            if (TTimeValue* display = controller->getMouseTimeDisplay()) display->setDomain(scale->getDomain());
    }
    else if (MRoot* root = getFirstRoot(); sender && root && sender == root)
    {
        // The base is served first here, and the returns below keep it from getting the same
        // message a second time.
        MEventViewer::update(sender, message);
        // Events of the shown parts changed in the editor the user works in:
        // the selection may have changed with them, so it is told again.
        if (UController::instance().getFocusView() != this) return;
        for (MContext* context : contextList())
            if (MDataNode* node = context->getContentNode();
                node && (node->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)) != 0)
            {
                setViewerFlag(kSelectionBroadcastPending, true);
                break;
            }
        return;
    }
    MEventViewer::update(sender, message);
}

// ---------------------------------------------------------------------------
// Start-up

void PMidiViewer::registerCommands()
{
    GCommandManager& commands = GCommandManager::instance();
    for (const MidiViewerInsertLength& length : kMidiViewerInsertLengths)
    {
        // The two entries without a title get their translated text now, when the command is
        // added.
        const char16* title = length.title;
        if (!title)
            title = std::strcmp(length.name, "T") == 0 ? midiViewerTripletText.getText()
                                                       : midiViewerDottedText.getText();
        commands.addCommand(kInsertLengthCategory, length.name, title);
    }
}

void PMidiViewer::registerPreferences()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    const char16* editing[] = {midiViewerEditingText.getText(), nullptr};
    // Every manager gets the two once.
    CmLinkedList filed;
    if (manager->collectPreferences(editing, filed))
    {
        // The two preferences are added together, so finding the first by its title is enough to
        // know that both are there and to leave.
        bool found = false;
        CmIterator* each = filed.newIterator();
        while (!each->done())
        {
            CmObject* object = each->next();
            if (object && object->isA("GPreference") &&
                static_cast<GPreference*>(object)->getName() == midiViewerAutoPenText.getText())
                found = true;
        }
        delete each;
        if (found) return;
    }
    auto* autoPen = new GPrefBoolValue(midiViewerAutoPenText.getText(), &gMidiViewerAutoPen);
    // The location has to be set before load, which reads the stored value from it into the flag.
    autoPen->setDefaultsLocation("MIDI", "Controller Edit Auto Pen");
    autoPen->load();
    manager->addPreference(autoPen, editing);
    auto* noteContext = new GPrefBoolValue(midiViewerNoteContextText.getText(), &gMidiViewerNoteContextRange);
    noteContext->setDefaultsLocation("MIDI", "Allow Note Context Range");
    noteContext->load();
    manager->addPreference(noteContext, editing);
}

bool PMidiViewer::isControllerEditAutoPen()
{
    return gMidiViewerAutoPen;
}

bool PMidiViewer::isNoteContextRangeAllowed()
{
    return gMidiViewerNoteContextRange;
}
