/*
 * Draws and edits one lane of MIDI event values, such as velocities, pitch bend or one controller,
 * as bars under a shared time scale. The lane's kind and number select the event filter and the
 * scaling between pixels and values, which drawing, hover display and hit rectangles share. Its
 * parts, and in an editor its selection, come from the lane master's viewer, which also does its
 * time snapping. The first part's track sends MIDI input to the lane. That input path reads atomic
 * copies of the lane's state and posts a message, and the value display is then updated when the
 * message arrives in notify.
 */
#include "editors/midi/pmidicontrollerview.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "editors/midi/imidilanemaster.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidiviewer.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/pstroketool.h"
#include "editors/timeview/ptimecurvemanipulator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"
#include "gui/tools/gtool.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uskincolor.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/values/pmidinotevalue.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"

#include <algorithm>
#include <cstdio>
#include <string_view>


namespace
{

// Pitch bend is a 14-bit value from 0 to 16383, so its neutral position is 8192; pan runs from 0
// to 127 with 64 in the middle.
constexpr int32 kPitchBendCentre = 8192;
constexpr int32 kPanCentre = 64;
constexpr int32 kPanController = 10;
constexpr int32 kPenCursor = 11;

// Puts kind and number into one word so that a single atomic store changes both, and the input
// call cannot pair a new kind with an old number. Kind 2 with number 7 gives 0x20007. A number of
// -1 is kept as 0xFFFF, which the reader turns back into -1 by a cast to int16.
int32 laneInputPack(int32 kind, int32 number)
{
    return (kind << 16) | (number & 0xFFFF);
}

} // namespace

PMidiControllerView::PMidiControllerView(IMidiLaneMaster* laneMaster)
    : MEventViewer(Veltraxon::Rect(0, 0, 0, 0), static_cast<MContext*>(nullptr)), master(laneMaster)
{
    laneFilter = makeLaneFilter();
    iteratorFilter = new MEventMacroFilter;
    inputLane.store(laneInputPack(kind, number));
    // Without a master the lane stops here: it has its filters but no parts, no shared selection
    // and no track to listen to.
    if (!master) return;
    MEventViewer* viewer = master->getLaneMasterViewer();
    // The lane holds a reference to the master's viewer for its whole life; the destructor gives
    // it back.
    viewer->retain();
    master->addControllerLane(this);
    // In a track row the lane keeps a selection of its own; in an editor
    // the lane's events are selected together with the notes.
    inTrackMode = viewer->hasViewerFlag(MTimeView::kSubView);
    if (!inTrackMode)
    {
        GSelection* shared = viewer->getSelection();
        if (shared)
        {
            shared->retain();
            setSelection(shared);
        }
    }
    // Comes last because it adds the parts through addContext, which asks the master's viewer for
    // its current part, and then attaches the track, from which moment input calls may arrive.
    syncContexts();
}

PMidiControllerView::~PMidiControllerView()
{
    // No input call runs once the track let the lane go; only then can
    // the posted values be dropped for good.
    attachTrack(nullptr);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // Undoes the constructor in reverse: the lane leaves the master's list first, and the viewer
    // reference is dropped after that.
    if (master)
    {
        master->removeControllerLane(this);
        master->getLaneMasterViewer()->releaseRef();
    }
    // Goes through the setter so that the reference is released and the flag read by the input
    // call is cleared as well.
    setMouseValue(nullptr);
    delete laneFilter;
    delete iteratorFilter;
}

// ---------------------------------------------------------------------------
// Kind and values

MEventFilter* PMidiControllerView::makeLaneFilter() const
{
    // Builds the filter from the current kind and number, so both must be set before the call. The
    // caller owns the result. The number matters for poly pressure and controller lanes alone; the
    // other kinds filter by event class. An unknown kind gives null, meaning no lane filter.
    switch (kind)
    {
    case kVelocityLane:
        return new MEventClassFilter("MMidiNote");
    case kPitchBendLane:
        return new MEventClassFilter("MMidiPitchBend");
    case kAfterTouchLane:
        return new MEventClassFilter("MMidiAfterTouch");
    case kPolyPressureLane:
        return new MMidiPolyPressureFilter(number);
    case kProgramLane:
        return new MEventClassFilter("MMidiProgramChange");
    case kSysexLane:
        return new MEventClassFilter("MMidiSysex");
    case kControllerLane:
        return new MMidiControllerFilter(number);
    default:
        return nullptr;
    }
}

// Changes what the lane shows. The steps depend on their order: the selection is cleared while the
// old kind still applies, then kind and number are set, and the filter and the packed input word
// are made from the new values.
void PMidiControllerView::setLaneType(int32 newKind, int32 newNumber)
{
    if (newKind == kind && newNumber == number) return;
    // A velocity lane is exempt because its events are the notes themselves, which stay visible in
    // the note viewer when the lane turns to something else.
    if (kind != kVelocityLane)
        if (GSelection* selection = peekSelection(); selection && selection->count() > 0)
        {
            // The other kind's events would stay selected out of sight.
            selection->removeAll();
        }
    delete laneFilter;
    kind = newKind;
    number = newNumber;
    laneFilter = makeLaneFilter();
    inputLane.store(laneInputPack(kind, number));
    if (UWindow* window = getWindow())
    {
        UWindowUpdateLock hold(window);
        invalidate();
    }
}

// Takes a reference to the new value and drops the one to the old; null is allowed and ends the
// display. The atomic flag mirrors whether a value is set, so the input call can test it without
// touching the pointer.
void PMidiControllerView::setMouseValue(UValue* value)
{
    if (value == mouseValue) return;
    if (value) value->retain();
    if (mouseValue) mouseValue->releaseRef();
    mouseValue = value;
    hasMouseValue.store(value != nullptr);
}

// The neutral value of lanes whose bars grow up and down from the middle, or -1 for lanes whose
// bars stand on the bottom edge. Callers test for >= 0, so -1 must stay outside the value range.
int32 PMidiControllerView::centreValue() const
{
    if (kind == kPitchBendLane) return kPitchBendCentre;
    if (kind == kControllerLane && number == kPanController) return kPanCentre;
    return -1;
}

bool PMidiControllerView::isPitchOrCentred() const
{
    return centreValue() >= 0;
}

// The highest value of the lane, not the count of values; the lowest is 0.
int32 PMidiControllerView::getValueRange() const
{
    return kind == kPitchBendLane ? 16383 : 127;
}

// Turns a y position into a value, with a margin of 2 pixels at top and bottom. At a height of 104
// the usable height is 100: y = 2 gives 127, y = 102 gives 0 and y = 52 gives 63. Positions
// outside are clamped, and a view with no usable height answers 0. Switch controllers know just 0
// and 127, divided at half height.
int32 PMidiControllerView::pixelToValue(int32 y) const
{
    const double h = double(getHeight() - 4);
    if (h <= 0.0) return 0;
    const double d = h - double(y - 2);
    const double r = std::clamp(d / h, 0.0, 1.0);
    if (kind == kControllerLane && PControllerValue::isSwitchController(number)) return r > 0.5 ? 127 : 0;
    const int32 centre = centreValue();
    if (centre >= 0)
    {
        // With a usable height of 100 a pitch bend row spans about 164 values, so 8192 would be
        // stepped over: y = 52 gives 8191 and y = 51 would give 8355. As the lower edge of row 51
        // lies at 8191.5, below the centre, that row returns 8192 instead.
        const double range = double(getValueRange());
        const double v = r * range;
        // The row that holds the centre snaps to it, so the neutral value
        // can be drawn.
        if (v > centre && (d - 1.0) / h * range < centre) return centre;
        return int32(v);
    }
    return int32(r * 127.0);
}

// The counterpart of pixelToValue with the same margins: at a height of 104, 127 lies at y = 2, 0
// at y = 102 and 64 at y = 51. A switch controller is drawn fully on from 64 upwards, otherwise
// fully off. The conversion cuts off fractions, so a value need not survive the way to a pixel and
// back.
int32 PMidiControllerView::valueToPixel(int32 value) const
{
    const double h = double(getHeight() - 4);
    double f = 0.0;
    if (kind == kPitchBendLane)
        f = double(value) / 16383.0;
    else if (kind == kControllerLane && PControllerValue::isSwitchController(number))
        f = value >= 64 ? 1.0 : 0.0;
    else
        f = double(value) / 127.0;
    return int32(h - f * h + 2.0);
}

// Null and events that are not MIDI events count as 0, so callers need no check of their own.
int32 PMidiControllerView::laneValueOf(MEvent* event)
{
    return event && event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event)->getValue() : 0;
}

// Checks by status byte: a velocity lane takes note-ons (0x90), and system exclusive (0xF0)
// belongs to the sysex lane and to no other. The remaining lanes take the other MIDI events
// without comparing kind or number here.
bool PMidiControllerView::acceptsEvent(CmObject* object) const
{
    if (!object || !object->isA("MMidiEvent")) return false;
    const int32 status = static_cast<MMidiEvent*>(object)->getStatus();
    if (kind == kVelocityLane) return status == 0x90;
    if (status == 0xF0 || kind == kSysexLane) return kind == kSysexLane && status == 0xF0;
    return true;
}

// ---------------------------------------------------------------------------
// Geometry

double PMidiControllerView::partEndSeconds(MContext* context)
{
    // The end found by getPartBorders is relative to the part and needs converting to project
    // time.
    double start = 0.0, end = 0.0;
    if (getPartBorders(context, start, end)) return context->toGlobalTime(end);
    // The context's start and end are project positions already.
    return context->getEnd().seconds();
}

// Computes the bar of an event in view coordinates. Returns false, leaving the rectangle
// untouched, when event or context is null or the start cannot be placed on the time scale.
bool PMidiControllerView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!event || !context) return false;
    int32 left = 0;
    if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left)) return false;
    int32 right = left;
    if (kind == kVelocityLane)
        right = left + kBarWidth;
    else if (kind == kSysexLane)
        right = left + kSysexWidth;
    else
    {
        // Controller-like values hold until the next event of their kind, so the bar reaches to
        // that event's start. The last one reaches to the end of the part, and if that end is not
        // to the right of the start it gets the fixed bar width so that it can still be seen.
        MMidiEvent* next = event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event)->findNextOfKind() : nullptr;
        if (next)
            timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(next)), right);
        else
        {
            timeToPixel(TTime(TTimeDomain::secondsDomain, partEndSeconds(context)), right);
            if (right <= left) right = left + kBarWidth;
        }
    }
    const int32 height = getHeight();
    int32 top = 0, bottom = height + 1;
    const int32 value = laneValueOf(event);
    if (kind == kSysexLane)
        top = 0;
    else if (const int32 centre = centreValue(); centre >= 0)
    {
        // Bars of centred lanes start at the middle line. At a height of 104, pan 0 runs from 51
        // to 103 and pan 127 from 2 to 53. Pan 64 itself gives 51 to 52, a line one pixel high, so
        // a neutral event remains visible.
        if (value <= centre)
        {
            top = int32(double(height) - 0.5) / 2;
            bottom = valueToPixel(value) + 1;
        }
        else
        {
            top = valueToPixel(value);
            bottom = int32(double(height) + 0.5) / 2 + 1;
        }
    }
    else
        top = valueToPixel(value);
    rect = URect(left, top, right, bottom);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

bool PMidiControllerView::draw(const Veltraxon::Rect& update)
{
    // The separator along the top edge is drawn after the events so that they cannot cover it. It
    // is used in track rows, and skipped when the base class drew nothing.
    const bool drew = MEventViewer::draw(update);
    if (drew && inTrackMode)
    {
        static const USkinColor separator("projHGridColor", UColor::kGray50);
        UDrawPort port(this);
        port.setPen(UPen(separator));
        port.moveTo(Veltraxon::Point(update.left, 0));
        port.lineTo(Veltraxon::Point(update.right, 0));
    }
    return drew;
}

// Velocity bars of a chord share one x position and hide each other, so with a selection present
// the events are drawn in two passes, first the unselected, then the selected. Other kinds, or an
// empty selection, need one pass and go to the base class.
void PMidiControllerView::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    GSelection* selection = peekSelection();
    if (kind != kVelocityLane || !selection || selection->count() == 0)
    {
        MEventViewer::drawEvents(port, rect);
        return;
    }
    // Selected velocities on top of the others.
    URect visible;
    getVisibleRect(visible);
    const URect update(rect.left, rect.top, rect.right, rect.bottom);
    TTime rightTime(TTimeDomain::secondsDomain, 0.0);
    pixelToTime(rect.right, rightTime);
    for (int32 pass = 0; pass < 2; ++pass)
        for (MContext* context : contextList())
        {
            MAccessor* accessor = createAccessor(MAccessor::kRead, context);
            if (!accessor) return;
            accessor->first();
            while (MEvent* event = accessor->next())
            {
                if (selection->contains(event) != (pass == 1)) continue;
                URect eventRect;
                if (getEventRect(event, context, eventRect))
                    drawEvent(event, context, port, eventRect, update, visible);
                // The accessor delivers events by time, so the loop can stop behind the right edge
                // of the update area. The test follows the drawing, so the first event past the
                // edge is still drawn if it belongs to this pass.
                if (context->getEventStart(event) > rightTime.seconds()) break;
            }
            accessor->releaseRef();
        }
}

// Paints one event in the rectangle from getEventRect. Selection decides the colour first, then
// whether the part is the current one: its events get the master's colours, or white without a
// colour controller, and those of other parts are grey.
void PMidiControllerView::drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                                    const URect& /*updateRect*/, const URect& /*visibleRect*/)
{
    GSelection* selection = peekSelection();
    const bool selected = selection && selection->contains(event);
    const bool active = context == getFirstContext();
    if (kind == kSysexLane)
    {
        // The outline is a flag: a pole 3 pixels wide over the full height, with a cloth over the
        // upper half.
        const int32 h = (eventRect.bottom - eventRect.top) / 2;
        UPolygon flag;
        flag.moveTo(eventRect.left, eventRect.bottom);
        flag.lineTo(eventRect.left, eventRect.top);
        flag.lineTo(eventRect.right, eventRect.top);
        flag.lineTo(eventRect.right, eventRect.top + h);
        flag.lineTo(eventRect.left + 3, eventRect.top + h);
        flag.lineTo(eventRect.left + 3, eventRect.bottom);
        port.setBrush(UBrush(UColor(active ? UColor::kYellow : UColor::kGray30)));
        port.fillPolygon(flag);
        port.setPen(UPen(UColor(selected ? UColor::kRed : UColor::kBlack)));
        port.drawPolygon(flag);
        const UScheme* scheme = UScheme::getDefault();
        if (!scheme || !event->isA("MMidiSysex")) return;
        const UFont& font = scheme->getFont(2);
        port.setFont(font);
        port.setPen(UPen(UColor(UColor::kBlack)));
        auto* sysex = static_cast<MMidiSysex*>(event);
        const int32 lineHeight = font.getSize();
        int32 y = eventRect.top + lineHeight + 3;
        // Writes the bytes in hex below each other inside the cloth, stopping at the byte limit or
        // at half height, whichever comes first. Since a sysex rectangle starts at y = 0, h is
        // also the lower edge of the cloth.
        for (int32 i = 0, n = std::min(sysex->getSysexSize(), kMaxSysexBytes); i < n && y < h; ++i)
        {
            char text[4];
            std::snprintf(text, sizeof text, "%02X", unsigned(sysex->getSysexByte(i)));
            const char16 wide[3] = {char16(text[0]), char16(text[1]), 0};
            port.drawStringAt(wide, Veltraxon::Point(eventRect.left + 5, y));
            y += lineHeight + 2;
        }
        return;
    }
    UColor fill;
    if (selected)
        fill = UColor(UColor::kBlack);
    else if (active)
    {
        PMidiColorController* colors = master ? master->getColorController() : nullptr;
        fill = colors ? colors->eventColor(event, context, getValueRange()) : UColor(UColor::kWhite);
    }
    else
        fill = UColor(UColor::kGray30);
    port.setBrush(UBrush(fill));
    port.setPen(UPen(selected ? UColor(UColor::kGray90) : fill));
    port.fillRect(eventRect);
    if (kind != kVelocityLane) return;
    // The frame of a velocity bar is its fill colour made darker: a lightness of 120 becomes 100,
    // with hue and saturation kept. This keeps adjoining bars apart.
    int hue = 0, lightness = 0, saturation = 0;
    fill.getHSL(hue, lightness, saturation);
    UColor frame;
    frame.setHSL(hue, int(double(lightness) / 1.2), saturation);
    port.setPen(UPen(frame));
    port.drawRect(eventRect);
}

// ---------------------------------------------------------------------------
// Parts and tracks

MMidiTrack* PMidiControllerView::trackOf(MContext* context) const
{
    // Null for a missing context, for one without track data and for data that is not a MIDI
    // track; attachTrack accepts that null as "listen to nothing".
    MTrack* data = context ? context->getTrackData() : nullptr;
    return data && data->isA("MMidiTrack") ? static_cast<MMidiTrack*>(data) : nullptr;
}

// Refuses parts of a track other than that of the master's current part, so a lane shows one track
// at a time. If the added part becomes the first, the lane starts listening to its track.
bool PMidiControllerView::addContext(MContext* context)
{
    if (!context) return false;
    MContext* current = master ? master->getLaneMasterViewer()->getFirstContext() : nullptr;
    if (current && current->getTrack() != context->getTrack()) return false;
    const bool added = MEventViewer::addContext(context);
    if (added && getFirstContext() == context) attachTrack(trackOf(context));
    hasFirstPart.store(getFirstContext() != nullptr);
    return added;
}

// Replaces the lane's parts by those of the master's viewer.
void PMidiControllerView::syncContexts()
{
    for (MContext* context : contextList())
        removeContext(context);
    if (master)
    {
        std::vector<MContext*> contexts;
        master->getLaneMasterViewer()->getContexts(contexts);
        for (MContext* context : contexts)
            addContext(context);
    }
    // Repeated after the loop because the viewer may have no parts or each may be refused; the
    // lane must then let go of the old track.
    attachTrack(trackOf(getFirstContext()));
    hasFirstPart.store(getFirstContext() != nullptr);
}

// The track is taken from the first part again after the change; attachTrack returns at once if it
// is still the same one.
bool PMidiControllerView::setCurrentContext(MContext* context)
{
    const bool changed = MEventViewer::setCurrentContext(context);
    attachTrack(trackOf(getFirstContext()));
    return changed;
}

// Called with the part the note viewer made current. An unknown part makes the lane reload its
// parts before that part is made current; null changes nothing.
void PMidiControllerView::followViewerContexts(MContext* current)
{
    const std::vector<MContext*> shown = contextList();
    // A part of another track: the lane takes that track's parts.
    if (current && std::find(shown.begin(), shown.end(), current) == shown.end()) syncContexts();
    if (current) setCurrentContext(current);
}

// A part the lane does not hold is passed to the master's viewer, which can show it.
bool PMidiControllerView::activateContext(MContext* context, bool scrollIntoView, bool updateNow)
{
    const std::vector<MContext*> shown = contextList();
    if (master && context && std::find(shown.begin(), shown.end(), context) == shown.end())
        return master->getLaneMasterViewer()->activateContext(context, scrollIntoView, updateNow);
    return MEventViewer::activateContext(context, scrollIntoView, updateNow);
}

// Moves the lane's input connection to another track, or ends it with null. The lane owns a
// reference to the attached track.
void PMidiControllerView::attachTrack(MMidiTrack* newTrack)
{
    if (newTrack == track) return;
    if (track)
    {
        // Leaving the receivers comes first: after it no input call uses the pointer, so the
        // reference can be dropped.
        track->removeReceiver(this);
        inputTrack.store(nullptr);
        track->releaseRef();
    }
    track = newTrack;
    if (!track) return;
    track->retain();
    // Channel and track are stored before the lane registers as receiver, so the very first input
    // call finds both.
    inputChannel.store(master ? master->getTrackChannel() : -1);
    inputTrack.store(track);
    track->addReceiver(this);
}

// Gives a new accessor the lane's filter. A velocity lane adds the master's event filter, so it
// shows bars just for the notes which that filter lets through, and a filter already on the
// accessor stays in force.
void PMidiControllerView::accessorCreated(MAccessor* accessor, MContext* /*context*/) const
{
    if (!accessor) return;
    MEventFilter* own = accessor->getFilter();
    MEventFilter* masterFilter = kind == kVelocityLane && master ? master->getLaneEventFilter() : nullptr;
    if (!own && !masterFilter)
    {
        accessor->setFilter(laneFilter);
        return;
    }
    // The combined filter is one object reused by the lane, so its list is rebuilt on each call.
    // It must not be put into its own list, hence the test of the accessor's filter against it.
    CmTArray<MEventFilter*>& filters = iteratorFilter->getFilters();
    filters.removeAll();
    if (laneFilter) filters.add(laneFilter);
    if (masterFilter) filters.add(masterFilter);
    if (own && own != iteratorFilter) filters.add(own);
    accessor->setFilter(iteratorFilter);
}

// The start belongs to a part and the end does not, so at a seam between two parts the later one
// is found. Where parts overlap, the first in the list wins. Outside every part the answer is the
// current part, which is null if the lane has none.
MContext* PMidiControllerView::partAtTime(double seconds)
{
    for (MContext* context : contextList())
        if (seconds >= context->getStart().seconds() &&
            seconds < partEndSeconds(context))
            return context;
    return getFirstContext();
}

// ---------------------------------------------------------------------------
// Mouse

bool PMidiControllerView::selectToolActsAsPen(GTool* tool)
{
    // Whether the select tool draws values here. The option key reverses the preference: with
    // automatic pen on, the tool draws unless the key is held; with it off, it draws while the key
    // is held. A null tool means the view's current one.
    if (!tool) tool = getTool();
    if (!tool || !tool->isA("GSelectTool")) return false;
    const bool option = (UController::instance().getModifiers() & UController::kOption) != 0;
    return PMidiViewer::isControllerEditAutoPen() ? !option : option;
}

// Shows the time and value under the mouse. The time goes to the time edit controller of the
// master's viewer, or of the lane itself when there is no master.
void PMidiControllerView::updateHoverDisplay(const Veltraxon::Point& where)
{
    MEventViewer* viewer = master ? master->getLaneMasterViewer() : this;
    if (PTimeEditController* controller = viewer->findTimeEditController();
        controller && controller->getMouseTimeValue())
    {
        TTime time(TTimeDomain::secondsDomain, 0.0);
        if (pixelToTime(where.x, time))
        {
            controller->setMouseTime(
                TTime(TTimeDomain::secondsDomain, getHoverTime(time.seconds(), where.y, this, 0)));
            if (!controller->isMouseTimeEnabled()) controller->setMouseTimeEnabled(true);
        }
    }
    if (mouseValue)
    {
        int32 value = pixelToValue(where.y);
        // Centred lanes show the distance from neutral: pan 0, 64 and 127 appear as -64, 0 and 63,
        // and pitch bend runs from -8192 to 8191.
        if (const int32 centre = centreValue(); centre >= 0) value -= centre;
        showValue(value);
    }
}

// Shared by the hover display and MIDI input. It enables the value again because leaving the view
// with the mouse disables it.
void PMidiControllerView::showValue(int32 value)
{
    if (!mouseValue) return;
    if (mouseValue->getValue() != value) mouseValue->setValue(value);
    if (!mouseValue->isEnabled()) mouseValue->setEnabled(true);
}

// While the select tool acts as a pen, the pen cursor is set and the base class is left out of the
// move.
bool PMidiControllerView::onMouseMove(const Veltraxon::Point& where)
{
    updateHoverDisplay(where);
    GTool* tool = getTool();
    if (tool && tool->isA("GSelectTool"))
    {
        if (selectToolActsAsPen(tool))
        {
            setCursor(UCursor::getCursor(kPenCursor));
            return true;
        }
        setCursor(tool->getCursor(where));
    }
    return MEventViewer::onMouseMove(where);
}

bool PMidiControllerView::onMouseLeave(const Veltraxon::Point& where)
{
    MEventViewer* viewer = master ? master->getLaneMasterViewer() : this;
    if (PTimeEditController* controller = viewer->findTimeEditController(); controller)
        controller->setMouseTimeEnabled(false);
    if (mouseValue) mouseValue->setEnabled(false);
    return MEventViewer::onMouseLeave(where);
}

// Stroke tools, and the select tool acting as a pen, get a direct manipulator, which reports back
// through directManipulate. Draw and curve tools are handled here in track rows. Null means the
// lane offers no manipulator for this tool.
GManipulator* PMidiControllerView::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    if (!tool) return nullptr;
    if (tool->isA("PStrokeTool") || (inTrackMode && tool->isA("GDrawTool")))
        return new GDirectManipulator(this, where, 0, nullptr);
    if (inTrackMode && tool->isA("PCurveTool")) return tool->createManipulator(this, where);
    if (selectToolActsAsPen(tool)) return new GDirectManipulator(this, where, 0, nullptr);
    return nullptr;
}

void PMidiControllerView::directManipulate(GManipulator* manipulator, const Veltraxon::Point& where)
{
    if (!manipulator) return;
    GTool* tool = getTool();
    // The tool is tested again here, on each call, against its present state. No tool at all is
    // accepted, and a curve tool passes with option tags 0 and 1.
    const bool accepted = !tool || selectToolActsAsPen(tool) || tool->isA("GDrawTool") ||
                          tool->isA("PStrokeTool") ||
                          (tool->isA("PCurveTool") && tool->getOptionTag() >= 0 && tool->getOptionTag() <= 1);
    if (!accepted) return;
    const int32 phase = manipulator->getPhase();
    if (kind == kVelocityLane)
        drawVelocityStroke(where, phase);
    else
        drawControllerStroke(where, phase);
}

bool PMidiControllerView::drawGrid(UDrawPort& port, const Veltraxon::Rect& rect)
{
    if (displayOptions & kDrawsGrid)
        PMidiViewer::drawMidiEditorGrid(port, rect, getTimeScale(), isSnapOn(),
                                        master ? master->getGridQuantize() : nullptr, getGridLevel());
    return true;
}

bool PMidiControllerView::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    // Snapping follows the master's viewer, so lane events land on the same positions as notes.
    // The comparison with this prevents endless recursion should the lane itself be that viewer.
    if (master && master->getLaneMasterViewer() != this)
        return master->getLaneMasterViewer()->snapTime(time, y, object, mode);
    return MEventViewer::snapTime(time, y, object, mode);
}

// Handles the posted input value first, then edit commands that need a different answer in a lane,
// and leaves the rest to the base class. For commands, "CanInterpret" just asks whether one is
// available, so that path must not change anything.
bool PMidiControllerView::notify(FMessage& message)
{
    if (message.isMessage(kLaneValueMessage))
    {
        // The message carries no value: the newest one is read here, so if several messages are
        // waiting, they all show the latest input.
        showValue(incomingValue.load());
        return true;
    }
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        const bool checkOnly = message.isMessage("CanInterpret");
        if (action && action->isAction("Edit", "CurveManipulation"))
            return GCommandManager::answer(message, checkOnly ? 1 : applyCurve(action));
        if (action && action->isAction("Edit", "Open")) return GCommandManager::answer(message, 1);
        // The velocity lane's selection is the notes' own: only the focused
        // view inverts it, so a command that reaches both inverts it once.
        if (action && kind == kVelocityLane && action->isAction("Edit", "Invert Selection"))
        {
            if (!isFocusView()) return GCommandManager::answer(message, 1);
            return MEventViewer::notify(message);
        }
        // The selections are shared with the note viewer: what the lane
        // selects, others may act on too.
        if (action && action->getCategory() == "Edit" && std::string_view(action->getName().text8()).starts_with("Select"))
        {
            // When the base class carried the command out with a positive answer, the answer
            // becomes 2; an answer of 0 or a missing one is passed on unchanged.
            const bool handled = MEventViewer::notify(message);
            int64 answer = 0;
            if (handled && message.getInt("Answer", answer) == Veltraxon::kResultOk && answer > 0)
                return GCommandManager::answer(message, 2);
            return handled;
        }
        if (action && action->isAction("MIDI", "Quantize")) return GCommandManager::answer(message, 0);
        // The parts are the note viewer's: it steps through them.
        if (master && action &&
            (action->isAction("Edit", "Activate Next Part") || action->isAction("Edit", "Activate Previous Part")))
            return GCommandManager::answer(message, GCommandManager::ask(master->getLaneMasterViewer(), message));
    }
    if (message.isMessage("Snap OnOff"))
    {
        invalidate();
        return GCommandManager::answer(message, 2);
    }
    return MEventViewer::notify(message);
}

bool PMidiControllerView::selectAll(bool all)
{
    if (!all) return MEventViewer::selectAll(false);
    // The lane's kind only, not every event of its parts.
    GSelection* selection = getSelection();
    if (!selection) return false;
    // Notification is off while events are added one by one, and selectionChanged then reports the
    // whole result once. Each way out after this line has to turn it on again.
    selection->setNotify(false);
    for (MContext* context : contextList())
    {
        if (!isContextEditable(context)) continue;
        MAccessor* accessor = createAccessor(MAccessor::kRead, context);
        if (!accessor) continue;
        accessor->first();
        while (MEvent* event = accessor->next())
            selection->add(event);
        accessor->releaseRef();
    }
    selection->setNotify(true);
    selectionChanged(selection);
    return true;
}

bool PMidiControllerView::onSize(const Veltraxon::Rect& oldContent)
{
    // The values are scaled to the height: every bar moves.
    if (oldContent.bottom - oldContent.top != getHeight()) invalidate();
    return MEventViewer::onSize(oldContent);
}

// ---------------------------------------------------------------------------
// MIDI input

int32 PMidiControllerView::onMidiEvent(std::intptr_t /*source*/, PMidiEvent* event)
{
    // Runs for incoming events of the track and works on the atomic copies, leaving views and
    // values alone. It ends at once if the lane has no part or nobody shows the value. The result
    // is 0 in every case.
    if (!event || !hasFirstPart.load() || !hasMouseValue.load()) return 0;
    const int32 lane = inputLane.load();
    const int32 laneKind = lane >> 16;
    const int32 laneNumber = int32(int16(lane & 0xFFFF));
    const int32 status = event->getStatus();
    const int32 d1 = event->getData1();
    const int32 d2 = event->getData2();
    int32 k = 0;
    MMidiTrack* heard = inputTrack.load();
    const int32 channel = inputChannel.load();
    auto known = [&](int32 controller, int32 kindStatus)
    {
        // The value the track's channel states hold for this controller or status; a negative
        // answer, or no track, counts as 0.
        const int32 held = heard ? heard->getChannelStates().getValue(controller, kindStatus, channel) : -1;
        return held < 0 ? 0 : held;
    };
    int32 value = -1;
    if (laneKind == kVelocityLane && status == 0x90)
        value = d2;
    else if (laneKind == kAfterTouchLane && status == 0xD0)
    {
        k = known(0, 0xD0);
        value = d1 - k;
    }
    else if (laneKind == kPitchBendLane && status == 0xE0)
    {
        k = known(0, 0xE0);
        // Pitch bend arrives as two 7-bit halves, the low one first: 0 and 64 make 8192, 127 and
        // 127 make 16383.
        value = d1 + 128 * d2 - k;
    }
    else if (laneKind == kControllerLane && status == 0xB0 && d1 == laneNumber)
    {
        k = known(laneNumber, 0xB0);
        value = d2 - k;
    }
    if (value == -1) return 0;
    // The value must be stored before the message is posted, as notify reads it from there.
    incomingValue.store(value);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kLaneValueMessage), true);
    return 0;
}
