/*
 * Turns mouse positions into pitches and times and writes notes into the first context's content
 * node. Pitch rows are measured upwards from the bottom of a grid whose height follows the value
 * scale's zoom. Notes arrive in three ways: a click inserts one and stretches it, a curve action
 * paints a finished shape, and the freehand tool paints segment by segment through
 * directManipulate. The last two run their commands at once and gather them in one macro, so a
 * whole stroke undoes in a single step. Positions on screen convert to global seconds, while notes
 * store times local to their context.
 */
#include "editors/midi/pkeyeditviewer.h"

#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/midi/mmidieventimage.h"
#include "base/messages/fmessage.h"
#include "base/actions/gaction.h"
#include "gui/commands/gcommandmanager.h"
#include "editors/timeview/ptimecurvemanipulator.h"
#include "editors/midi/pmidiscaleview.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/tools/gtool.h"
#include "editors/timeview/pstroketool.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// Row centres within an octave, in white keys from its bottom, less a half.
constexpr double kKeyEditRowPosition[12] = {0, 0.5, 1, 1.5, 2, 3, 3.5, 4, 4.5, 5, 5.5, 6};
// The semitone of each quarter white key of an octave, from the bottom.
constexpr int32 kKeyEditSliceSemitone[28] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5,
                                             5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11};

// The skin's colour of that name, else the fallback: a name the skin lacks
// gives the two probes different standard colours.
UColor keyEditSkinColor(const char* name, uint32 fallback)
{
    const UColor first(name, UColor::kBlack);
    const UColor second(name, UColor::kWhite);
    if (first.getRGB() == second.getRGB()) return first;
    return UColor::fromRgb(fallback);
}

const UTranslatedString keyEditInsertNoteText(u"Insert Note");
const UTranslatedString keyEditPaintEventsText(u"Paint Events");

// The freehand stroke: one for the program, a stroke runs in one viewer at a
// time.
struct KeyEditStroke
{
    MMacroCommand* macro = nullptr;
    std::vector<MMidiNote*> inserted;
    Veltraxon::Point last;
    MMidiNote* current = nullptr;
    int32 pitch = -1;
    // True for a note this stroke inserted; it decides whether a new length is set directly or
    // through a command.
    bool currentInserted = false;
    double currentEnd = -1.0;
    double start = -1.0;
    // Local time of the last pixel handled, which lets neighbouring pixels at the same time be
    // skipped.
    double lastTime = -1.0;
};

KeyEditStroke& keyEditStroke()
{
    static KeyEditStroke stroke;
    return stroke;
}

constexpr int32 kKeyEditFreehandMode = 1;

} // namespace

PKeyEditViewer::PKeyEditViewer(const Veltraxon::Rect& frame, const CmContainer& contexts)
    : PMidiViewer(frame, contexts)
{
    setLengthSnapSetting(PMidiSetup::instance()->findValue("lengthSnap"));
    setViewImage(new MMidiEventImage(this));
    shownZoom = getVerticalZoom();
}

PKeyEditViewer::~PKeyEditViewer() = default;

// ---------------------------------------------------------------------------
// Geometry

double PKeyEditViewer::getVerticalZoom() const
{
    UScale* scale = getValueScale();
    return scale ? scale->getZoom() : 1.0;
}

int32 PKeyEditViewer::getGridHeight() const
{
    return static_cast<int32>(kGridHeight * getVerticalZoom());
}

// Measures up from the grid's bottom edge in quarters of a white key, 28 to an octave of 7 white
// keys. With a height of 600 and white keys of 8, y = 570 lies 30 up: octave 0, slice 30 * 28 / 56
// = 15, semitone 6. Below the grid the pitch is 0, and above its top the clamp gives at most 127.
int32 PKeyEditViewer::pitchAtY(int32 y) const
{
    const int32 height = getGridHeight();
    if (y > height) return 0;
    const double key = getWhiteKeyHeight();
    const double distance = height - y;
    const int32 octave = static_cast<int32>(distance / key / 7.0);
    const int32 slice = std::min(27, static_cast<int32>((distance - octave * 7.0 * key) * 28.0 / (7.0 * key)));
    return std::clamp(kKeyEditSliceSemitone[std::max(0, slice)] + 12 * octave, 0, 127);
}

// Gives the middle of the pitch's row, the counterpart of pitchAtY. Pitch 6 with a height of 600
// and keys of 8 has its row bottom at 3.5 * 8 = 28, so y = 600 - 32 = 568, which pitchAtY turns
// back into 6.
int32 PKeyEditViewer::yOfPitch(int32 pitch) const
{
    int32 octave = pitch / 12;
    int32 semitone = pitch % 12;
    // Pitches out of range take the nearest end row, 0 or 127 (octave 10, semitone 7); a negative
    // remainder would index before the table.
    if (pitch < 0)
    {
        octave = 0;
        semitone = 0;
    }
    else if (pitch > 127)
    {
        octave = 10;
        semitone = 7;
    }
    const double key = getWhiteKeyHeight();
    const double rowBottom = std::trunc((7.0 * octave + kKeyEditRowPosition[semitone]) * key);
    return static_cast<int32>(getGridHeight() - (rowBottom + key / 2.0));
}

bool PKeyEditViewer::getPitchName(int32 y, Veltraxon::String& text) const
{
    PMidiNoteValue(pitchAtY(y)).toString(text);
    return true;
}

void PKeyEditViewer::updateDragHover(const Veltraxon::Point& where)
{
    if (UValue* value = getMouseNoteValue())
    {
        const int32 pitch = pitchAtY(where.y);
        const bool changed = value->getValue() != pitch;
        if (changed) value->setValue(pitch);
        if (!value->isEnabled()) value->setEnabled(true);
        // A drag delivers no notices until it ends: the key lights now.
        if (changed && pianoKeyColumn) pianoKeyColumn->update(value, 1);
    }
    updateHoverFeedback(where);
}

bool PKeyEditViewer::getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text)
{
    if (!PMidiViewer::getDropLabel(where, pack, text) || !pack) return false;
    // The label is asked at the dragged outline's top: a quarter of a white
    // key lower is inside the top note's row.
    const int32 quarter = static_cast<int32>(getWhiteKeyHeight() / 4.0);
    const Veltraxon::Point row(where.x, where.y + quarter);
    updateDragHover(row);
    UValue* value = getMouseNoteValue();
    if (!value) return true;
    Veltraxon::String name;
    value->toString(name);
    Veltraxon::String base(text);
    base.toWideString();
    name.toWideString();
    std::u16string out = base.text16() ? base.text16() : u"";
    out += u" / ";
    out += name.text16() ? name.text16() : u"";
    if (pack->isSource(this))
    {
        // From where the dragged selection's top lies before the drop.
        int32 startY = pack->getStartPoint().y;
        URect bounds;
        if (GSelection* selection = getSelection();
            selection && selection->count() > 0 && getSelectionRect(selection, bounds))
            startY = bounds.top + quarter;
        // Going from pitch 60 to 64 adds " (+4)", from 62 to 60 " (-2)" and staying put " (+0)";
        // the minus sign comes from to_string itself.
        const int32 change = pitchAtY(row.y) - pitchAtY(startY);
        const std::string moved = (change >= 0 ? " (+" : " (") + std::to_string(change) + ")";
        out += std::u16string(moved.begin(), moved.end());
    }
    text = Veltraxon::String(out.c_str());
    return true;
}

bool PKeyEditViewer::valueAtY(const int32& y, int32& value)
{
    value = pitchAtY(y);
    return true;
}

void PKeyEditViewer::yOfValue(int32 value, int32& y)
{
    y = yOfPitch(value);
}

UValue* PKeyEditViewer::getPitchNoteValue()
{
    return pianoKeyColumn ? pianoKeyColumn->getPitchNoteValue() : nullptr;
}

bool PKeyEditViewer::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!event || !context || !event->isA("MMidiNote")) return false;
    int32 left = 0, right = 0;
    const double start = context->getEventStart(event);
    timeToPixel(TTime(TTimeDomain::secondsDomain, start), left);
    timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right);
    int32 pitch = event->getVertical();
    // The transposition shifts the displayed row, not the stored pitch; insertNoteAt subtracts it
    // again when a click becomes a note.
    if (isDisplayTransposed()) pitch += transposeAt(start, context);
    const double key = getWhiteKeyHeight();
    // The bar is half a white key high and centred on the row: with keys of 8 and a centre at 568
    // it runs from 566 to 570.
    const int32 top = static_cast<int32>(yOfPitch(pitch) - key / 4.0);
    rect = URect(left, top, right, static_cast<int32>(top + key / 2.0));
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

UColor PKeyEditViewer::blackKeyColor()
{
    return keyEditSkinColor("editBlackNoteColor", 0xD2D2D2);
}

UColor PKeyEditViewer::lineColor()
{
    return keyEditSkinColor("editHGridColor", 0xA0A0A0);
}

void PKeyEditViewer::drawBackground(UDrawPort& port, const Veltraxon::Rect& rect)
{
    PMidiViewer::drawBackground(port, rect);
    const double zoom = getVerticalZoom();
    const double key = getWhiteKeyHeight();
    const int32 height = getGridHeight();
    const int32 band = static_cast<int32>(2.5 * zoom);
    const UColor blacks = blackKeyColor();
    const UColor lines = lineColor();
    UColor lighter(lines);
    // Stops at the channel's maximum, because the cast to 16 bits would otherwise wrap a bright
    // channel round to a dark one.
    auto lift = [](uint16 channel) { return static_cast<uint16>(std::min(0xFFFF, channel + kSecondLineLift)); };
    lighter.setChannels(lift(lines.getRed()), lift(lines.getGreen()), lift(lines.getBlue()));
    lighter.setIndex(-1);

    // Counts white key borders from the bottom, starting near the lowest visible one, so y falls
    // as v rises: borders well below the area are skipped and the first one well above it ends the
    // loop.
    for (int32 v = std::max(0, static_cast<int32>((height - rect.bottom) / key)); v <= kWhiteKeys; ++v)
    {
        const int32 y = static_cast<int32>(height - v * key);
        if (y > rect.bottom + key) continue;
        if (y < rect.top - key) break;
        const int32 inOctave = v % 7;
        // Borders 0 and 3 of an octave, below C and between E and F, have no black key and get a
        // line. The other five carry the bars of the black rows, which are centred on the border.
        if (inOctave == 0 || inOctave == 3)
        {
            port.setPen(UPen(inOctave == 0 ? lines : lighter));
            port.moveTo(Veltraxon::Point(rect.left, y));
            port.lineTo(Veltraxon::Point(rect.right - 1, y));
            continue;
        }
        URect fill(rect.left, y - band, rect.right, y + band);
        if (!fill.bound(rect)) continue;
        port.setBrush(UBrush(blacks));
        port.fillRect(fill);
    }
}

// ---------------------------------------------------------------------------
// Zoom

void PKeyEditViewer::limitZoom()
{
    UScale* scale = getValueScale();
    UScrollView* scroller = enclosingScrollView();
    if (!scale || !scroller) return;
    URect visible;
    scroller->getVisibleRect(visible);
    // The zoom may not fall so low that the grid is shorter than the visible area: a view twice
    // kGridHeight high needs at least 2. The upper limit is raised along with it, or the range
    // would be turned inside out.
    const double smallest = std::max(kSmallestZoom, visible.getHeight() / static_cast<double>(kGridHeight));
    scale->setZoomRange(smallest, std::max(smallest, scale->getMaxZoom()));
}

bool PKeyEditViewer::onSize(const Veltraxon::Rect& oldContent)
{
    limitZoom();
    return PMidiViewer::onSize(oldContent);
}

void PKeyEditViewer::resizeToZoom()
{
    const double zoom = getVerticalZoom();
    if (zoom == shownZoom) return;
    // Noted before the frame changes, so a nested call at the same zoom returns at once.
    shownZoom = zoom;
    URect frame = getFrameRect();
    frame.bottom = frame.top + getGridHeight();
    // Through the parent, so the scroll view learns the new height.
    if (UView* parent = getParent())
        parent->setChildFrame(this, frame, true);
    else
        setFrameRect(frame, true);
    invalidate();
    if (pianoKeyColumn) pianoKeyColumn->resizeKeys(getGridHeight(), kWhiteKeyPixels * zoom);
}

bool PKeyEditViewer::setValueScale(UScale* scale)
{
    const bool set = PMidiViewer::setValueScale(scale);
    resizeToZoom();
    return set;
}

void PKeyEditViewer::update(CmObject* sender, int32 message)
{
    if (sender && sender == getValueScale()) resizeToZoom();
    PMidiViewer::update(sender, message);
}

// ---------------------------------------------------------------------------
// Editing

MMidiNote* PKeyEditViewer::insertNoteAt(const Veltraxon::Point& where)
{
    // The note returned carries no reference for the caller, as the node holds it. Null means that
    // there is no content, that an event already lies under the point or that the commit failed.
    MContext* context = getFirstContext();
    if (!context || !context->getContentNode()) return nullptr;
    MEvent* hit = nullptr;
    MContext* hitContext = nullptr;
    if (findEventAt(where, hit, hitContext) && hit) return nullptr;

    TTime at(TTimeDomain::secondsDomain, 0.0);
    pixelToTime(where.x, at);
    // Kept at or after 0, then carried into the context's local time for the note's start; the
    // transposition is looked up with the global time.
    const double seconds = std::max(0.0, at.seconds());
    const double start = context->toLocalTime(seconds);
    const double length = std::max(0.0, quantizeLength(start, 0.0, 0));
    int32 pitch = pitchAtY(where.y);
    // A click in row 64 under a transposition of +2 stores 62, which getEventRect then shows in
    // row 64.
    if (isDisplayTransposed()) pitch -= transposeAt(seconds, context);

    auto* note = new MMidiNote(static_cast<uint8>(std::clamp(pitch, 0, 127)), 127);
    const int32 channel = getTrackChannel();
    if (channel >= 0) note->setChannel(channel);
    note->setStart(start);
    note->setLength(length);
    note->setData2(static_cast<uint8>(std::clamp(getInsertVelocity(), 0, 127)));
    note->setPriority(context->getContentNode()->nextZOrder());

    MCommandPreparer preparer(context->getRoot(), nullptr, false);
    // The insertion takes a reference over; the local one goes below.
    note->retain();
    preparer.prepareInsert(note, context, false);
    const bool done = preparer.commit(keyEditInsertNoteText.getText());
    if (done)
        if (GSelection* selection = getSelection())
        {
            selection->removeAll();
            selection->add(note);
        }
    note->releaseRef();
    return done ? note : nullptr;
}

GManipulator* PKeyEditViewer::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    if (tool && tool->isA("PCurveTool") && tool->getOptionTag() == kKeyEditFreehandMode)
        return new GDirectManipulator(this, where, 0, nullptr);
    // The draw tool writes a note wherever the select tool does with Option
    // held (a window manager may take Option-clicks for itself).
    const bool optionOnly = UController::instance().getModifiers() == UController::kOption;
    const bool writes = tool && (tool->isTypeOf("GDrawTool") || (tool->isA("GSelectTool") && optionOnly));
    // Where no note is inserted, on an existing event for one, the press falls through to the base
    // class. After a success the drag has already been tracked inside stretchInsertedNote, so the
    // manipulator returned has no dragging left to do.
    if (writes)
        if (MMidiNote* note = insertNoteAt(where))
        {
            stretchInsertedNote(note, where);
            return new GNullManipulator(true);
        }
    return PMidiViewer::createManipulator(tool, where);
}

void PKeyEditViewer::stretchInsertedNote(MMidiNote* note, const Veltraxon::Point& where)
{
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    URect bar;
    if (!node || !getEventRect(note, context, bar)) return;
    // The node holds the note; keep it alive should the drag's notices remove it.
    note->retain();
    PSizeEventManipulator sizer(this, where, GSizeManipulator::kRight, bar, URect(), note, true, context);
    if (isEditFeedbackOn()) playFeedback(true, note, context, false, false);
    if (sizer.track())
    {
        URect sized;
        sizer.getNewRect(sized);
        // A plain click leaves the bar as it was, and the note keeps its length. The parent test
        // covers a note taken out of the node during the drag.
        if (sized != bar && note->getParentNode() == node)
        {
            TTime upAt(TTimeDomain::secondsDomain, 0.0);
            pixelToTime(sized.right, upAt);
            // The length is the right edge's local time less the start: released at 3.5, a note
            // from 2.0 gets 1.5 before snapping.
            double length = context->toLocalTime(std::max(0.0, upAt.seconds())) - note->getStart();
            if (sizer.isSnapping()) length = snapLength(note->getStart(), length, where.y);
            // Dragged onto or before its start the note keeps its grid step.
            if (length > 0.0)
            {
                // The change is announced before and after. The length is set without a command,
                // so it adds no undo step of its own.
                node->notifyEventChanged(note, false);
                note->setLength(length);
                node->notifyEventChanged(note, false);
                node->changed(1);
            }
        }
    }
    playFeedback(false, note, context, false, false);
    note->releaseRef();
}

bool PKeyEditViewer::setCurrentContext(MContext* context)
{
    if (!PMidiViewer::setCurrentContext(context)) return false;
    if (pianoKeyColumn) pianoKeyColumn->attachTrack(context);
    return true;
}

bool PKeyEditViewer::notify(FMessage& message)
{
    if (message.isMessage("Interpret") || message.isMessage("CanInterpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        if (!action) return GCommandManager::answer(message, -1);
        // "CanInterpret" is a question and answers 1 without painting; "Interpret" paints and
        // passes on paintCurve's result, which is -1 when the curve, its shape or the content node
        // is absent.
        if (action->isAction("Edit", "CurveManipulation"))
            return GCommandManager::answer(message, message.isMessage("CanInterpret") ? 1 : paintCurve(action));
    }
    return PMidiViewer::notify(message);
}

int32 PKeyEditViewer::paintCurve(GAction* action)
{
    CmObject* object = action->getObject("Manipulator");
    if (!object || !object->isA("PTimeCurveManipulator")) return -1;
    auto* curve = static_cast<PTimeCurveManipulator*>(object);
    MInterpolator* shape = curve->getInterpolator();
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!shape || !node) return -1;
    const bool snapping = (UController::instance().getModifiers() & UController::kOption) == 0 && isSnapActive();
    Veltraxon::Point startPoint, endPoint;
    curve->getStartPoint(startPoint);
    curve->getEndPoint(endPoint);
    TTime startTime(TTimeDomain::secondsDomain, 0.0), endTime(TTimeDomain::secondsDomain, 0.0);
    curve->getStartTime(startTime);
    curve->getEndTime(endTime);
    const double pressed = startTime.seconds();
    const bool leftToRight = endTime.seconds() >= pressed;
    // Puts both ends in rising order, whichever way the curve was drawn, with the lower one at 0
    // or later.
    const double low = std::max(0.0, std::min(pressed, endTime.seconds()));
    const double high = std::max(pressed, endTime.seconds());
    const double towards = endPoint.y >= startPoint.y ? 1.0 : -1.0;
    // The shape's offsets run from the press whichever way it was drawn, as
    // the controller lanes read it.
    auto pitchAt = [&](double seconds)
    {
        // Pressed at 4.0 and drawn left to 2.0, time 2.5 has offset 1.5. The tiny shift settles
        // times that lie exactly on a step of the shape: in either direction they take the value
        // of the stretch that follows in time.
        const double offset = std::abs(seconds - pressed) + (leftToRight ? 1e-12 : -1e-12);
        return pitchAtY(int32(double(startPoint.y) + towards * shape->getValue(offset)));
    };

    auto* macro = new MMacroCommand;
    MMidiNote* current = nullptr;
    bool currentInserted = false;
    auto setLength = [&](MMidiNote* note, bool inserted, double length)
    {
        // An inserted note needs no command for its length, as undoing the macro removes it
        // altogether; a note from before gets one, so that undo can bring its old length back.
        if (inserted)
            note->setLength(length);
        else
        {
            auto* command = new MLengthCommand(note, node, length);
            command->doIt();
            macro->add(command);
        }
    };
    // The note before ends where the next one starts.
    auto endCurrentAt = [&](double time)
    {
        if (!current) return;
        // A note that would end at or before its own start gets length 1.0 instead of an empty or
        // negative one.
        const double length = time - current->getStart();
        setLength(current, currentInserted, length > 0.0 ? length : 1.0);
    };
    const double first = context->toLocalTime(low);
    double grid = first;
    double last = -1.0;
    int32 leftX = 0;
    timeToPixel(TTime(TTimeDomain::secondsDomain, low), leftX);
    // Walks pixel by pixel until the curve's end; the fixed bound ends the walk should the pixels
    // stop yielding later times.
    for (int32 x = leftX; x < leftX + 1000000; ++x)
    {
        TTime at(TTimeDomain::secondsDomain, 0.0);
        pixelToTime(x, at);
        const double global = std::max(low, at.seconds());
        if (global >= high) break;
        double time = context->toLocalTime(global);
        if (snapping)
        {
            // Moves on by whole steps from the curve's own start: from 1.0 with a step of 0.5,
            // time 1.7 gives 1.5. The step is asked for again at each new position because it may
            // depend on it. A step of 0 ends the loop, which would never finish otherwise.
            for (double step = snapLength(grid, 0.0, 0); step > 0.0 && grid + step <= time;
                 step = snapLength(grid, 0.0, 0))
                grid += step;
            time = grid;
        }
        // With snapping, many pixels fall on one grid position, and the first of them decides the
        // pitch.
        if (time == last) continue;
        last = time;
        const int32 pitch = pitchAt(global);
        MEvent* found = nullptr;
        // A note with this start and pitch is continued instead of doubled; the tolerance absorbs
        // rounding in the time conversions.
        for (int32 i = 0, n = node->count(); i < n && !found; ++i)
            if (MEvent* event = node->eventAt(i); event && event->isA("MMidiNote") &&
                                                  std::abs(event->getStart() - time) < 1e-9 &&
                                                  event->getVertical() == pitch)
                found = event;
        if (found)
        {
            if (found != current) endCurrentAt(time);
            current = static_cast<MMidiNote*>(found);
            currentInserted = false;
            continue;
        }
        // On the same pitch the current note grows instead of a new one starting: by one step
        // beyond its end with snapping, else up to this time. It is never shortened here.
        if (current && current->getVertical() == pitch)
        {
            const double length =
                snapping ? current->getLength() + std::max(0.0, snapLength(current->getStart() + current->getLength(),
                                                                            0.0, 0))
                         : time - current->getStart();
            if (length > current->getLength()) setLength(current, currentInserted, length);
            continue;
        }
        MMidiNote* note = newPaintedNote(context, time, pitch);
        auto* insert = new MInsertCommand(note, node);
        insert->doIt();
        macro->add(insert);
        // Must run before current changes, as it sets the end of the previous note to the new
        // one's start.
        endCurrentAt(time);
        current = note;
        currentInserted = true;
    }
    // Without commands there is nothing to undo, so no step is recorded.
    if (macro->countCommands() > 0)
    {
        node->changed(1);
        // The action holds the macro with a reference of its own.
        MCommand::pushPerformed(macro, keyEditPaintEventsText.getText(), context->getRoot(), true);
    }
    macro->releaseRef();
    return 1;
}

// ---------------------------------------------------------------------------
// Freehand painting

MMidiNote* PKeyEditViewer::newPaintedNote(MContext* context, double start, int32 pitch)
{
    auto* note = new MMidiNote(static_cast<uint8>(std::clamp(pitch, 0, 127)), 127);
    const int32 channel = getTrackChannel();
    if (channel >= 0) note->setChannel(channel);
    note->setStart(start);
    // One snap step from the start; a negative answer becomes 0.
    note->setLength(std::max(0.0, snapLength(start, 0.0, 0)));
    note->setData2(static_cast<uint8>(std::clamp(getInsertVelocity(), 0, 127)));
    note->setPriority(context->getContentNode()->nextZOrder());
    return note;
}

void PKeyEditViewer::paintSegment(const Veltraxon::Point& where)
{
    KeyEditStroke& stroke = keyEditStroke();
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node || !stroke.macro) return;
    const int32 modifiers = UController::instance().getModifiers();
    const bool shift = (modifiers & UController::kShift) != 0;
    const bool option = (modifiers & UController::kOption) != 0;
    const bool command = (modifiers & UController::kCommand) != 0;
    const bool snapping = isSnapActive();
    const bool rightwards = where.x >= stroke.last.x;
    // The ends are put in order so that x can rise in the loop, also when the mouse moves left.
    const Veltraxon::Point from = rightwards ? stroke.last : where;
    const Veltraxon::Point to = rightwards ? where : stroke.last;
    // A segment within 2 pixels in both directions uses the mouse's y throughout. Longer ones are
    // interpolated, so a fast stroke follows the line between two mouse positions: from (10, 100)
    // to (20, 120), x = 15 gives y = 110.
    const bool line = std::abs(to.x - from.x) > 2 || std::abs(to.y - from.y) > 2;
    for (int32 x = from.x; x <= to.x; ++x)
    {
        int32 y = where.y;
        if (line && to.x != from.x) y = from.y + (to.y - from.y) * (x - from.x) / (to.x - from.x);
        int32 pitch = pitchAtY(y);
        // Command holds the stroke on its current pitch; before the first note that is -1 and the
        // mouse decides.
        if (command && stroke.pitch >= 0) pitch = stroke.pitch;
        TTime at(TTimeDomain::secondsDomain, 0.0);
        pixelToTime(x, at);
        const double time = context->toLocalTime(getHoverTime(std::max(0.0, at.seconds()), y, nullptr, 1));
        // A time just handled is passed over, except when snapping without Shift: there a vertical
        // move to another pitch goes on, so that notes can be stacked at one grid position.
        if (time == stroke.lastTime && !(snapping && !shift && pitch != stroke.pitch)) continue;
        stroke.lastTime = time;
        if (snapping)
        {
            // A note already there at that pitch is the stroke's own.
            MEvent* found = nullptr;
            for (int32 i = 0, n = node->count(); i < n && !found; ++i)
                if (MEvent* event = node->eventAt(i); event && event->isA("MMidiNote") &&
                                                      std::abs(event->getStart() - time) < 1e-9 &&
                                                      event->getVertical() == pitch)
                    found = event;
            if (found)
            {
                stroke.current = static_cast<MMidiNote*>(found);
                stroke.pitch = pitch;
                stroke.currentInserted = false;
                stroke.currentEnd = found->getStart() + found->getLength();
                continue;
            }
        }
        // On the same pitch the current note is extended when snapping is off or Option is held.
        // With plain snapping a new grid position gets a note of its own.
        if (stroke.current && pitch == stroke.pitch && (!snapping || option))
        {
            // At or past its end the note grows by one step: start 1.0, length 0.5, time 1.5 and
            // step 0.5 give length 1.0 and a new end of 2.0.
            if (time >= stroke.currentEnd && rightwards)
            {
                const double step = std::max(0.0, snapLength(stroke.current->getStart(), 0.0, 0));
                auto* longer = new MLengthCommand(stroke.current, node, stroke.current->getLength() + step);
                longer->doIt();
                stroke.macro->add(longer);
                stroke.currentEnd = stroke.current->getStart() + stroke.current->getLength();
            }
            else if (time < stroke.start)
            {
                // Painting before the start moves the start back instead. The command is given a
                // global time, whereas the stroke's times are local.
                auto* earlier = new MSizeStartCommand(stroke.current, context, context->toGlobalTime(time));
                earlier->doIt();
                stroke.macro->add(earlier);
                stroke.start = time;
            }
            continue;
        }
        MMidiNote* note = newPaintedNote(context, time, pitch);
        auto* insert = new MInsertCommand(note, node);
        insert->doIt();
        stroke.macro->add(insert);
        stroke.inserted.push_back(note);
        // Going right without snapping, the previous note is made to end where the new one starts.
        // Snapped notes keep their grid length, and going left the stroke moves away from the
        // previous note's end.
        if (!snapping && rightwards && stroke.current)
        {
            const double length = time - stroke.current->getStart();
            const double shortened = length > 0.0 ? length : 1.0;
            if (stroke.currentInserted)
                stroke.current->setLength(shortened);
            else
            {
                auto* shorter = new MLengthCommand(stroke.current, node, shortened);
                shorter->doIt();
                stroke.macro->add(shorter);
            }
        }
        stroke.current = note;
        stroke.currentInserted = true;
        stroke.pitch = pitch;
        stroke.start = time;
        stroke.currentEnd = time + note->getLength();
        // The insertion took the note's reference over; the node holds it.
        if (isEditFeedbackOn()) playFeedback(true, note, context, true, false);
    }
    node->changed(1);
    stroke.last = where;
}

void PKeyEditViewer::directManipulate(GManipulator* manipulator, const Veltraxon::Point& where)
{
    GTool* tool = getTool();
    if (!manipulator || !tool || !tool->isA("PCurveTool") || tool->getOptionTag() != kKeyEditFreehandMode) return;
    KeyEditStroke& stroke = keyEditStroke();
    const int32 phase = manipulator->getPhase();
    if (phase == 1)
    {
        if (GSelection* selection = getSelection())
        {
            selectionWillChange(selection);
            selection->removeAll();
            selectionChanged(selection);
        }
        // A macro still here belongs to a stroke that never reached phase 3; resetting the record
        // without releasing it would leak it.
        if (stroke.macro) stroke.macro->releaseRef();
        stroke = KeyEditStroke();
        stroke.macro = new MMacroCommand;
        stroke.last = where;
    }
    if (phase == 1 || phase == 2)
    {
        // Phase 1 paints as well, so a click without movement can already write a note.
        paintSegment(where);
        return;
    }
    if (phase != 3 || !stroke.macro) return;
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (node && stroke.macro->countCommands() > 0)
    {
        // The inserted notes are announced in their final state, since paintSegment can change a
        // length directly without a notice for that note.
        for (MMidiNote* note : stroke.inserted)
            node->notifyEventChanged(note, false);
        node->changed(1);
        // The action holds the macro with a reference of its own.
        MCommand::pushPerformed(stroke.macro, keyEditPaintEventsText.getText(), context->getRoot(), true);
    }
    stroke.macro->releaseRef();
    // Clears the plain note pointers, which must not outlive the stroke, and the macro pointer,
    // which phase 1 would otherwise release a second time.
    stroke = KeyEditStroke();
    stopHeldFeedback();
}
