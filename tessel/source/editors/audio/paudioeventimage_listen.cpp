// The listening tools over audio events: the scrub tool's cursor, the
// speaker tool's play from the click, and the scrub tool's presses (a
// slipped or sized event is heard through a preview hook; elsewhere the
// pointer scrubs the owner's audio).

#include "audio/events/maudioevent.h"
#include "audio/events/maudioplayer.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/preview/psegmentpreviewstream.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/audio/ppreviewhook.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/mtimeview.h"
#include "editors/timeview/pslipeventmanipulator.h"
#include "editors/timeview/pspeakertool.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <optional>

using Veltraxon::Point;

namespace
{

// Whether the pointer was over an event at the last scrub cursor update.
bool gScrubOverEvent = false;

constexpr int32 kListenEventCursor = 6;

// The audio of the context's owner (its track, or its part) from the
// owner's start (global seconds, `origin`) on, at the project's rate; null
// when there is none.
PSegmentPreviewStream* listenOwnerAudio(MContext* context, double& rate, double& origin)
{
    // The caller owns the returned stream and has to release it. The values in rate and origin are
    // to be used only together with a non-null result.
    MRoot* root = context ? context->getRoot() : nullptr;
    MEvent* owner = context ? context->getOwner() : nullptr;
    if (!root || !owner) return nullptr;
    rate = root->getSampleRate();
    MPlayContext* play = MAudioPlayer::findTrackContext(owner);
    if (!play) return nullptr;
    // The origin is read and the audio collected while the play context's reference is still held;
    // it is released once both are done.
    origin = play->getEventStart(owner);
    MAudioCollector collector;
    PSegmentPreviewStream* stream = nullptr;
    if (collector.collectRange(*play, owner, 0.0, 0.0))
        stream = new PSegmentPreviewStream(collector.getOutput(), rate);
    play->releaseRef();
    // A stream that reports itself invalid is released here, so callers need to test for null and
    // nothing else.
    if (stream && !stream->isValid())
    {
        stream->releaseRef();
        stream = nullptr;
    }
    return stream;
}

// Converts global seconds to a frame of the stream from listenOwnerAudio. With origin 2.0 and rate
// 48000, 2.5 s is frame 24000; 1.9 s would be -4800 and is held at 0, the owner's start.
int64 listenFrameOf(double seconds, double origin, double rate)
{
    return std::max<int64>(0, static_cast<int64>(std::floor((seconds - origin) * rate)));
}

PTimeEditController* listenController(MTimeView* view)
{
    return view ? view->getTimeEditController() : nullptr;
}

// Whether a listening tool may move the transport. A view without a controller has no flag to
// forbid it, so it counts as allowed.
bool listenLocates(PTimeEditController* controller)
{
    return !controller || !(controller->getStateFlags() & PTimeEditController::kNoTransport);
}

// The view whose selection the scrub follows: the row's event area when it
// sits in one, with x in that view.
MTimeView* listenSelectingView(MTimeView* row, int32& x)
{
    // When the parent is not a time view, the row itself is returned and x stays as it was.
    // Otherwise x goes through global coordinates, because row and parent have different origins.
    UView* parent = row->getParent();
    if (!parent || !parent->isA("MTimeView")) return row;
    Point at(x, 0);
    row->localToGlobal(at);
    parent->globalToLocal(at);
    x = at.x;
    return static_cast<MTimeView*>(parent);
}

// With an event selection the scrubbed events become the selection: it is
// emptied at the press, then takes the events at each scrubbed x.
void listenSelectAt(MTimeView* row, int32 x, bool first)
{
    // Here x becomes a coordinate of the returned view, which is why selectObjectsAt below is
    // called on that view and not on the row.
    MTimeView* view = listenSelectingView(row, x);
    GSelection* selection = view->getSelection();
    // A range selection is left untouched by scrubbing.
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection) return;
    if (first && selection->count() > 0)
    {
        // The removal is bracketed by the two notifications, and an already empty selection sends
        // neither.
        view->selectionWillChange(selection);
        selection->removeAll();
        view->selectionChanged(selection);
    }
    view->selectObjectsAt(x);
}

// While a listening tool plays, the editor's cursor is the tool's: the
// transport's position does not move it, and its point stays in view.
class ListenPointFollow
{
public:
    // The earlier state is read in the initializer list, before the body switches point follow on;
    // read afterwards it would be true every time and the destructor could not restore it.
    explicit ListenPointFollow(PTimeEditController* controller)
        : controller(controller),
          before(controller && (controller->getStateFlags() & PTimeEditController::kPointFollow))
    {
        if (controller) controller->setPointFollow(true);
    }
    ~ListenPointFollow()
    {
        if (controller) controller->setPointFollow(before);
    }
    // A copy would run the destructor a second time and put the old state back while the tool is
    // still playing.
    ListenPointFollow(const ListenPointFollow&) = delete;
    ListenPointFollow& operator=(const ListenPointFollow&) = delete;

private:
    PTimeEditController* controller;
    bool before;
};

void listenShowPosition(PTimeEditController* controller, double seconds)
{
    if (controller) controller->showCursorTime(TTime(TTimeDomain::secondsDomain, seconds));
}

} // namespace

// The cursor is set when the pointer crosses between event and empty space, not on each move. The
// remembered state is shared by the images that run this code, not kept per view.
bool PAudioEventImage::updateScrubCursor(GTool* tool, const Point& point)
{
    MTimeView* owner = getView();
    if (!owner || !tool) return false;
    MEvent* found = nullptr;
    MContext* context = nullptr;
    const bool over = owner->findEventAt(point, found, context) && found;
    if (over != gScrubOverEvent)
    {
        gScrubOverEvent = over;
        // Either branch yields a cursor whose reference is released below, after the controller
        // has been given it.
        UCursor* cursor = over ? UCursor::getCursor(kListenEventCursor) : tool->getCursor(point);
        UController::instance().setCursor(cursor, owner);
        if (cursor) cursor->releaseRef();
    }
    return true;
}

// Plays inside this call and returns when the playing is over, so there is no manipulator to hand
// back and each path returns null. The previewer and the stream are released on each way out.
GManipulator* PAudioEventImage::speakerMouseDown(const Point& point)
{
    MTimeView* owner = getView();
    Veltraxon::IAudioPreviewer* previewer = findAudioPreviewer();
    if (!owner || !previewer)
    {
        if (previewer) previewer->release();
        return nullptr;
    }
    MContext* context = owner->getFirstContext();
    TTime clicked;
    double rate = 0.0, origin = 0.0;
    PSegmentPreviewStream* audio =
        owner->pixelToTime(point.x, clicked) ? listenOwnerAudio(context, rate, origin) : nullptr;
    if (!audio)
    {
        previewer->release();
        return nullptr;
    }
    const double start = clicked.seconds();
    PTimeEditController* controller = listenController(owner);
    const int64 from = listenFrameOf(start, origin, rate);
    if (previewer->play(audio, from, audio->getFrameCount(), -1))
    {
        {
            ListenPointFollow following(controller);
            // Ends on release of the button, on the end of the audio, or when a tracking pass asks
            // to stop.
            while (GManipulator::isMouseStillDown() &&
                   (previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying))
            {
                if (!GManipulator::trackingPass()) break;
                // Samples played are counted from the click, so the time is click plus samples
                // over rate: a click at 3.0 s with 24000 samples at 48000 shows 3.5 s.
                listenShowPosition(controller,
                                   start + static_cast<double>(previewer->getSamplesPlayed()) / rate);
            }
            previewer->stop();
        }
        // The transport goes to the clicked time, not to where playing stopped. This follows the
        // inner block, so point follow is back to its earlier state before the transport is moved.
        if (listenLocates(controller))
            if (TransportDevice* transport = TransportDevice::getInstance())
                transport->locate(TTime(TTimeDomain::secondsDomain, start), 0);
    }
    audio->releaseRef();
    previewer->release();
    return nullptr;
}

// Tries three readings of the press in order: slipping with both modifiers held, sizing at an
// edge, and scrubbing. The first two return a manipulator for a drag still to come; scrubbing runs
// its own loop here and returns a null manipulator when it is done.
GManipulator* PAudioEventImage::scrubMouseDown(GTool* tool, const Point& point)
{
    MTimeView* owner = getView();
    if (!owner || !tool) return nullptr;
    const int32 modifiers = UController::instance().getModifiers();
    TransportDevice* transport = TransportDevice::getInstance();
    const bool editMode = transport && transport->isEditModeOn() && !transport->isRunning();

    // Shift and Command: the event's content slips, and is heard.
    if ((modifiers & 0x5) == 0x5)
    {
        // A temporary select tool with the scrub tool's modifiers is passed on, so the generic
        // image answers as it would for selecting and can offer the slip.
        GSelectTool select(tool->getViewer());
        select.setModifierState(tool->getModifierState());
        GManipulator* generic = MEventImage::createManipulator(&select, point);
        if (generic && generic->isA("PSlipEventManipulator"))
        {
            MEvent* slipped = static_cast<PSlipEventManipulator*>(generic)->getSlipEvent();
            MContext* slippedContext = slipped ? owner->contextOfEvent(slipped) : nullptr;
            if (slipped && slipped->isA("MAudioEvent"))
            {
                generic->addHook(new PPreviewHook(slippedContext, slipped, false));
                if (editMode && slippedContext)
                    generic->addHook(
                        new PAESlipEditModeHook(slippedContext, static_cast<MAudioEvent*>(slipped)));
            }
        }
        // Returned whatever it is, null included: with both modifiers down the press never turns
        // into sizing or scrubbing.
        return generic;
    }

    // An edge is sized, and heard as it moves.
    if (GManipulator* sizing = createSizeManipulator(tool, point))
    {
        // With this modifier the edge is sized without the preview hook and with its snapping
        // flags unchanged.
        if (modifiers & 0x2) return sizing;
        if (sizing->isA("GSizeManipulator"))
        {
            auto* size = static_cast<GSizeManipulator*>(sizing);
            CmObject* object = size->getObject();
            if (object && object->isA("MAudioEvent"))
            {
                // Added to the flags already set, so the side being sized is kept; the hook below
                // reads that side from the same flags.
                size->setSizeFlags(size->getSizeFlags() | GSizeManipulator::kNoSnapping);
                auto* event = static_cast<MEvent*>(object);
                size->addHook(new PPreviewHook(owner->contextOfEvent(event), event,
                                               (size->getSizeFlags() & GSizeManipulator::kRight) != 0));
                return size;
            }
        }
        // The edge belongs to something other than an audio event, so this manipulator is dropped
        // and the press goes on to scrubbing.
        sizing->releaseRef();
    }

    // Elsewhere the pointer scrubs the owner's audio.
    Veltraxon::IAudioPreviewer* previewer = findAudioPreviewer();
    if (!previewer) return new GNullManipulator(true);
    MContext* context = owner->getFirstContext();
    TTime clicked;
    double rate = 0.0, origin = 0.0;
    PSegmentPreviewStream* audio =
        owner->pixelToTime(point.x, clicked) ? listenOwnerAudio(context, rate, origin) : nullptr;
    // Holds the last time scrubbed. It starts at the click, so a press without movement still
    // locates the transport there.
    double last = clicked.seconds();
    if (audio && previewer->scrub(audio, listenFrameOf(last, origin, rate)))
    {
        PTimeEditController* controller = listenController(owner);
        // Kept in an optional so that it can be ended by hand before the locate below, while
        // controller is still in scope.
        std::optional<ListenPointFollow> following(std::in_place, controller);
        int32 lastX = point.x;
        listenSelectAt(owner, point.x, true);
        while (GManipulator::isMouseStillDown() &&
               (previewer->getState() & Veltraxon::IAudioPreviewer::kPlaying))
        {
            if (!GManipulator::trackingPass()) break;
            const Point mouse = GManipulator::getMouseIn(owner);
            TTime at;
            // Passes without horizontal movement do nothing, so the previewer is not set to the
            // same place again. A position that has no time is skipped and lastX keeps its value.
            if (mouse.x == lastX || !owner->pixelToTime(mouse.x, at)) continue;
            lastX = mouse.x;
            last = at.seconds();
            previewer->setPosition(listenFrameOf(last, origin, rate));
            listenSelectAt(owner, mouse.x, false);
            listenShowPosition(controller, last);
            if (transport && listenLocates(controller))
                transport->setCursorPosition(TTime(TTimeDomain::secondsDomain, last), false);
        }
        previewer->stop();
        // Point follow is restored first, so the final locate meets the editor in the state it had
        // before the press.
        following.reset();
        if (transport && listenLocates(controller))
            transport->locate(TTime(TTimeDomain::secondsDomain, last), 0);
    }
    if (audio) audio->releaseRef();
    previewer->release();
    return new GNullManipulator(true);
}
