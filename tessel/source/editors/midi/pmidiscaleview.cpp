/*
 * Shows a vertical keyboard that follows a note grid's zoom, and turns presses on its keys into
 * notes and selections. Incoming notes arrive in onMidiEvent as bits in two atomic words; onIdle
 * later copies them to the keys together with the highlighted pitch. Key presses come back through
 * update, which highlights, selects and plays, then passes the pitch to the mouse note value. A
 * change of that value also comes in through update and moves the highlight. A drag in the left
 * strip runs its own loop in onMouseDown, setting the viewer's value scale and correcting the
 * scroll position.
 */
#include "editors/midi/pmidiscaleview.h"

#include "base/values/uvalue.h"
#include "editors/midi/pkeyeditviewer.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/utracking.h"
#include "gui/graphics/ucursor.h"
#include "gui/views/uscale.h"
#include "gui/views/uwindow.h"
#include "base/notify/fdependencies.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucolor.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/values/pmidinotevalue.h"
#include "midi/views/pkeyboardview.h"
#include "transport/transport/tgtransport.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Gives null both for a missing context and for a track of another class, so callers need a single
// check.
MMidiTrack* scaleViewTrackOf(MContext* context)
{
    MTrack* track = context ? context->getTrackData() : nullptr;
    return track && track->isA("MMidiTrack") ? static_cast<MMidiTrack*>(track) : nullptr;
}

} // namespace

// The keyboard is made before the viewer is attached and the idle calls begin, as onIdle works on
// its keys. The viewer is kept as a plain pointer without a reference, so it has to outlive the
// column's use of it.
PMidiScaleView::PMidiScaleView(const Veltraxon::Rect& frame, double zoom, PKeyEditViewer* keyViewer, bool compact)
    : UScrollView(frame, nullptr, compact ? 128 : 144)
{
    // Each key beside its row of the grid, which has no frame of its own:
    // the plain column's frame hides the keys' outer pixels instead.
    setContentUnderFrame(true);
    const int32 width = frame.right - frame.left;
    keyboard = new PKeyboardView(URect(0, 0, width, static_cast<int32>(zoom * PKeyEditViewer::kGridHeight)),
                                 compact ? kCompactKeyboardStyle : kPlainKeyboardStyle);
    keyboard->setKeyWidth(zoom * PKeyEditViewer::kWhiteKeyPixels);
    if (!compact)
    {
        keyboard->setWhiteKeyColor(UColor(4));
        keyboard->setPressedColors(UColor(9), UColor(9));
    }
    keyboard->setListener(this, 0);
    setContentView(keyboard);
    noteValue = new PMidiNoteValue(60);
    attachViewer(keyViewer);
    UController::instance().addIdleView(this);
}

// Idle calls, key presses, value changes and track notes are each cut off here, so that none
// reaches a destroyed column. The track is left before its reference is dropped, because that
// reference may be the last one.
PMidiScaleView::~PMidiScaleView()
{
    UController::instance().removeIdleView(this);
    if (keyboard) keyboard->setListener(nullptr, 0);
    if (noteValue) noteValue->releaseRef();
    setMouseNoteValue(nullptr);
    if (track)
    {
        track->removeReceiver(this);
        track->releaseRef();
    }
}

// The old value is left before its reference goes. Returning early for the same value matters too:
// if the column held the last reference, releasing first would destroy the value about to be taken
// again.
void PMidiScaleView::setMouseNoteValue(UValue* value)
{
    if (value == mouseNoteValue) return;
    if (mouseNoteValue)
    {
        mouseNoteValue->removeDependent(this);
        mouseNoteValue->releaseRef();
    }
    mouseNoteValue = value;
    if (mouseNoteValue)
    {
        mouseNoteValue->addRef();
        mouseNoteValue->addDependent(this);
    }
}

void PMidiScaleView::attachViewer(PKeyEditViewer* keyViewer)
{
    if (viewer || !keyViewer) return;
    viewer = keyViewer;
    attachTrack(viewer->getFirstContext());
}

// A context on the track already held changes nothing, so the column registers with a track just
// once. A context without a MIDI track leaves the column with none.
void PMidiScaleView::attachTrack(MContext* context)
{
    MMidiTrack* next = scaleViewTrackOf(context);
    if (next == track) return;
    if (track)
    {
        track->removeReceiver(this);
        track->releaseRef();
    }
    track = next;
    if (track)
    {
        track->addRef();
        track->addReceiver(this);
    }
}

UValue* PMidiScaleView::getPitchNoteValue() const
{
    return noteValue;
}

void PMidiScaleView::resizeKeys(int32 height, double whiteKey)
{
    if (!keyboard) return;
    URect frame = keyboard->getFrameRect();
    frame.bottom = frame.top + height;
    if (UView* parent = keyboard->getParent())
        parent->setChildFrame(keyboard, frame, true);
    else
        keyboard->setFrameRect(frame, true);
    keyboard->setKeyWidth(whiteKey);
    keyboard->invalidate();
}

// ---------------------------------------------------------------------------
// Incoming notes

int32 PMidiScaleView::onMidiEvent(std::intptr_t, PMidiEvent* event)
{
    // A larger number would index past the two words.
    if (!event || event->getData1() > 127) return 0;
    const int32 pitch = event->getData1();
    // Pitch 60 is bit 60 of word 0; pitch 64 is bit 0 of word 1, since 64 >> 6 is 1 and 64 & 63 is
    // 0.
    const uint64 bit = uint64(1) << (pitch & 63);
    // Each bit stands alone and announces no other data, so relaxed order is enough.
    std::atomic<uint64>& word = incoming[pitch >> 6];
    if (event->isNoteOn())
        word.fetch_or(bit, std::memory_order_relaxed);
    else if (event->isNoteOff())
        word.fetch_and(~bit, std::memory_order_relaxed);
    return 0;
}

bool PMidiScaleView::isIncomingNoteOn(int32 pitch) const
{
    if (pitch < 0 || pitch > 127) return false;
    return (incoming[pitch >> 6].load(std::memory_order_relaxed) >> (pitch & 63) & 1) != 0;
}

void PMidiScaleView::onIdle(int64)
{
    if (!keyboard) return;
    for (int32 pitch = 0; pitch < 128; ++pitch)
    {
        // A key stays down as long as either source wants it; keys already in the right state are
        // left alone.
        const bool on = isIncomingNoteOn(pitch) || pitch == highlightedPitch;
        if (keyboard->isKeyPressed(pitch) != on) keyboard->setKeyStateSilently(pitch, on);
    }
}

// ---------------------------------------------------------------------------
// Changes

void PMidiScaleView::setHighlightedPitch(int32 pitch)
{
    if (pitch == highlightedPitch) return;
    // A key whose incoming note is still on stays down when the highlight leaves it.
    if (keyboard && highlightedPitch >= 0 && !isIncomingNoteOn(highlightedPitch))
        keyboard->setKeyStateSilently(highlightedPitch, false);
    highlightedPitch = pitch;
    if (keyboard && pitch >= 0) keyboard->setKeyStateSilently(pitch, true);
}

// The viewer is told before and after the change. The old selection goes even when no editable
// part has a note of this pitch.
void PMidiScaleView::selectPitch(int32 pitch)
{
    GSelection* selection = viewer ? viewer->getSelection() : nullptr;
    if (!selection) return;
    viewer->selectionWillChange(selection);
    selection->removeAll();
    std::vector<MContext*> contexts;
    viewer->getContexts(contexts);
    for (MContext* context : contexts)
    {
        if (!viewer->isContextEditable(context)) continue;
        MAccessor* notes = viewer->createAccessor(MAccessor::kRead, context);
        if (!notes) continue;
        while (MEvent* event = notes->next())
            if (event->isA("MMidiNote") && event->getVertical() == pitch) selection->add(event);
        notes->release();
    }
    viewer->selectionChanged(selection);
}

// The zoom is counted from the one at the press, so it does not creep on while the pointer rests
// outside. With a range of 1 to 5 and a start of 2, a pixel is worth 0.04: 25 pixels past the
// right edge give 3, 25 past the left give 1, and 50 past the left are clamped to 1.
double PMidiScaleView::stripZoom(double startZoom, double smallest, double largest, double current, int32 x,
                                 int32 columnWidth)
{
    const int32 beyond = x < 0 ? x : (x > columnWidth ? x - columnWidth : 0);
    if (beyond == 0) return current;
    const double step = (largest - smallest) / 100.0;
    return std::clamp(startZoom + beyond * step, smallest, largest);
}

bool PMidiScaleView::onMouseDown(const Veltraxon::Point& where)
{
    if (where.x < 0 || where.x > kZoomStripWidth) return UScrollView::onMouseDown(where);
    UScale* scale = viewer ? viewer->getValueScale() : nullptr;
    // Without a scale the press is still taken, so it does not reach the keys.
    if (!scale) return true;
    const double startZoom = scale->getZoom();
    const double smallest = scale->getMinZoom();
    const double largest = scale->getMaxZoom();
    // Where the pointer is on the keys, as a part of their height: the key
    // under it stays under it while the keys grow and shrink.
    auto keyFraction = [this]
    {
        const int32 height = keyboard ? keyboard->getHeight() : 0;
        return height > 0 ? static_cast<double>(ControlTracking::mouseIn(keyboard).y) / height : 0.0;
    };
    const double startFraction = keyFraction();
    // The button's release is seen outside the window too: the loop polls.
    while (ControlTracking::mouseStillDown())
    {
        // The column's edges are its frame's, the frame's lines included.
        const int32 x = ControlTracking::mouseIn(this).x + getSizeRect().left;
        const double zoom =
            stripZoom(startZoom, smallest, largest, scale->getZoom(), x, getFrameRect().getWidth());
        if (zoom != scale->getZoom())
        {
            // The lock lasts to the end of the block and so covers the zoom and the scroll
            // correction together.
            UWindowUpdateLock lock(getWindow());
            scale->setZoom(zoom);
            // This flush lets the zoom's dependents act before keyFraction measures the keys
            // again; the second one does the same for the scrolling before the lock ends.
            FDependencies::instance()->flushDeferred();
            keepKeyUnderMouse(startFraction, keyFraction());
            FDependencies::instance()->flushDeferred();
        }
        ControlTracking::idleStep();
    }
    return true;
}

void PMidiScaleView::keepKeyUnderMouse(double wanted, double now)
{
    constexpr double kFractionTolerance = 0.0001;
    UValue* scroll = getScrollValue(true);
    const int32 height = keyboard ? keyboard->getHeight() : 0;
    if (!scroll || height <= 0 || std::abs(now - wanted) <= kFractionTolerance) return;
    const int32 step = std::max(1, getStep(true));
    // With wanted 0.5, now 0.25, keys 800 pixels high and a step of 10, this gives 0.25 * 800 / 10
    // = 20 units. The cast drops any part of a step.
    const int32 units = static_cast<int32>((wanted - now) * height / step);
    const int32 target = std::clamp(scroll->getValue() + units, scroll->getMin(), scroll->getMax());
    if (target != scroll->getValue()) scroll->setValue(target);
}

bool PMidiScaleView::onMouseMove(const Veltraxon::Point& where)
{
    if (where.x >= 0 && where.x <= kZoomStripWidth)
    {
        UCursor* cursor = UCursor::getCursor(kZoomCursor);
        UController::instance().setCursor(cursor, this);
        if (cursor) cursor->releaseRef();
    }
    else
        UController::instance().setCursor(nullptr, this);
    return true;
}

bool PMidiScaleView::onMouseLeave(const Veltraxon::Point&)
{
    UController::instance().setCursor(nullptr, this);
    return true;
}

bool PMidiScaleView::playKeyNote(PMidiEvent* event, MContext* context)
{
    MMidiTrack* played = scaleViewTrackOf(context);
    if (!played || !played->getMidiOutput()) return false;
    // The track's queue holds a reference of its own.
    return played->queueEvent(event);
}

void PMidiScaleView::sendKeyNote(uint8 status, int32 pitch, MContext* context)
{
    auto* event = new PMidiEvent(status, static_cast<uint8>(pitch), 127);
    const int32 channel = viewer ? viewer->getTrackChannel() : -1;
    event->setChannel(channel >= 0 ? channel : 0);
    event->setFlags(PMidiEvent::kMadeByProgram);
    TGTransport* transport = TGTransport::getGlobal();
    event->setTime(transport ? transport->getPlayPosition() : 0.0);
    // Changed only when the note was taken for playing, so that a note-off later goes to a pitch
    // that had its note-on.
    if (playKeyNote(event, context))
        soundingPitch = status == 0x90 ? pitch : -1;
    event->releaseRef();
}

void PMidiScaleView::update(CmObject* sender, int32 message)
{
    if (sender && sender == mouseNoteValue)
    {
        setHighlightedPitch(mouseNoteValue->isEnabled() ? mouseNoteValue->getValue() : -1);
        return;
    }
    if (sender && keyboard && sender == keyboard && message == 1)
    {
        UController& controller = UController::instance();
        // The message names no key, so the key is looked up under the pointer; one that is no
        // longer pressed counts as a release, -1.
        const int32 key = keyboard->getKeyAt(ControlTracking::mouseIn(keyboard));
        const int32 pitch = key >= 0 && keyboard->isKeyPressed(key) ? key : -1;
        // Without this, onIdle would lift the pressed key again, as it clears keys that are
        // neither incoming nor highlighted.
        highlightedPitch = pitch;
        if ((controller.getModifiers() & UController::kCommand) && pitch >= 0) selectPitch(pitch);
        if (mouseNoteValue)
        {
            if (MContext* context = viewer ? viewer->getFirstContext() : nullptr)
            {
                // Gliding from 60 to 62 sends the note-off for 60 before the note-on for 62; a
                // release sends just the note-off.
                if (soundingPitch >= 0) sendKeyNote(0x80, soundingPitch, context);
                if (pitch >= 0) sendKeyNote(0x90, pitch, context);
            }
            if (pitch < 0)
                mouseNoteValue->setEnabled(false);
            else
            {
                mouseNoteValue->setValue(pitch);
                mouseNoteValue->setEnabled(true);
                if (noteValue->getValue() != pitch) noteValue->setValue(pitch);
            }
        }
        return;
    }
    UScrollView::update(sender, message);
}
