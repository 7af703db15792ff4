// The listening tools over MIDI parts: the scrub tool (or the speaker tool
// in mode 1) plays the part's events the pointer passes over, at the speed
// of the drag; the speaker tool plays on from the click while the button is
// held. Both run their own loop and answer no manipulator.

#include "editors/midi/pmidiviewer.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeview/pspeakertool.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "transport/time/ttime.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstdlib>

using Veltraxon::Point;

namespace
{

// A horizontal move of this many pixels or less does not scrub.
constexpr int32 kMidiScrubDeadZone = 3;
// The speaker plays in chunks of a little more than this (seconds).
constexpr double kMidiSpeakerChunk = 0.5;
// What the speaker's cursor trails the chunk's end by: the chunk's wait
// and the scrub player's lead.
constexpr double kMidiSpeakerLag = 0.7;

// While a listening tool plays, the editor's cursor is the tool's.
class MidiListenFollow
{
public:
    explicit MidiListenFollow(PTimeEditController* controller)
        : controller(controller),
          before(controller && (controller->getStateFlags() & PTimeEditController::kPointFollow))
    {
        if (controller) controller->setPointFollow(true);
    }
    ~MidiListenFollow()
    {
        if (controller) controller->setPointFollow(before);
    }
    MidiListenFollow(const MidiListenFollow&) = delete;
    MidiListenFollow& operator=(const MidiListenFollow&) = delete;

private:
    PTimeEditController* controller;
    bool before;
};

double midiListenElapsed(int64 since)
{
    return static_cast<double>(UController::getSystemTime() - since) / 1000.0;
}

} // namespace

bool PMidiViewer::findListenTarget(ListenTarget& target)
{
    MContext* first = getFirstContext();
    MEvent* part = first ? first->getOwner() : nullptr;
    if (!part || !part->isA("MMidiPartEvent") || !first->isA("MEditContext")) return false;
    MContext* trackContext = static_cast<MEditContext*>(first)->getParent();
    MEvent* track = trackContext ? trackContext->getOwner() : nullptr;
    if (!track || !track->isA("MMidiTrackEvent")) return false;
    MMidiTrack* player = static_cast<MMidiTrackEvent*>(track)->getMidiTrack();
    if (!player) return false;
    target = ListenTarget{player, trackContext, part};
    return true;
}

void PMidiViewer::scrubOnTrack(const ListenTarget& target, double from, double to, bool forward, double speed,
                               bool directionChanged)
{
    target.track->scrubPart(target.trackContext, target.part, from, to, forward, speed, directionChanged);
}

void PMidiViewer::stopScrubOnTrack(const ListenTarget& target)
{
    target.track->flushNow();
}

void PMidiViewer::showListenPosition(double seconds, bool moveTransport)
{
    const TTime at(TTimeDomain::secondsDomain, seconds);
    if (PTimeEditController* controller = getTimeEditController()) controller->showCursorTime(at);
    if (moveTransport)
        if (TransportDevice* transport = TransportDevice::getInstance()) transport->setCursorPosition(at, false);
}

void PMidiViewer::endListening(const ListenTarget& target, double last, bool locates)
{
    stopScrubOnTrack(target);
    if (!locates) return;
    if (TransportDevice* transport = TransportDevice::getInstance())
        transport->locate(TTime(TTimeDomain::secondsDomain, last), 0);
}

void PMidiViewer::scrubMouseDown(const Point& where)
{
    ListenTarget target;
    TTime clicked;
    if (!findListenTarget(target) || !pixelToTime(where.x, clicked)) return;
    PTimeEditController* controller = getTimeEditController();
    const bool locates = !controller || !(controller->getStateFlags() & PTimeEditController::kNoTransport);
    double last = clicked.seconds();
    int32 lastX = where.x;
    int32 lastDirection = 0; // 1 forward, -1 backward, 0 before the first move
    int64 lastClock = UController::getSystemTime();
    {
        MidiListenFollow following(controller);
        // The pass that finds the button up still takes where it went up.
        for (GManipulator::DragPasses passes; passes.next();)
        {
            const Point mouse = GManipulator::getMouseIn(this);
            if (std::abs(mouse.x - lastX) <= kMidiScrubDeadZone) continue;
            // The speed divides by the time since the last pass: a pass in
            // which no time has passed waits for the next.
            const double elapsed = midiListenElapsed(lastClock);
            if (elapsed <= 0.0) continue;
            TTime at;
            if (!pixelToTime(mouse.x, at)) continue;
            const int32 direction = mouse.x >= lastX ? 1 : -1;
            const bool turned = lastDirection != 0 && direction != lastDirection;
            const double now = at.seconds();
            const double speed = 2.0 * std::abs(now - last) / elapsed;
            showListenPosition(now, locates);
            scrubOnTrack(target, last, now, direction > 0, speed, turned);
            last = now;
            lastX = mouse.x;
            lastDirection = direction;
            lastClock = UController::getSystemTime();
        }
    }
    endListening(target, last, locates);
}

void PMidiViewer::speakerMouseDown(const Point& where)
{
    ListenTarget target;
    TTime clicked;
    if (!findListenTarget(target) || !pixelToTime(where.x, clicked)) return;
    PTimeEditController* controller = getTimeEditController();
    const bool locates = !controller || !(controller->getStateFlags() & PTimeEditController::kNoTransport);
    const double start = clicked.seconds();
    double chunkEnd = start;
    double shown = start;
    int64 chunkClock = UController::getSystemTime();
    bool first = true;
    {
        MidiListenFollow following(controller);
        for (GManipulator::DragPasses passes; passes.next();)
        {
            double elapsed = midiListenElapsed(chunkClock);
            if (first || elapsed > kMidiSpeakerChunk)
            {
                scrubOnTrack(target, chunkEnd, chunkEnd + elapsed, true, 1.0, first);
                chunkEnd += elapsed;
                chunkClock = UController::getSystemTime();
                elapsed = 0.0;
                first = false;
            }
            TransportDevice* transport = TransportDevice::getInstance();
            if (transport && transport->isRunning()) continue;
            // What is heard now trails the chunks; before the first is heard
            // the cursor waits at the click.
            shown = std::max(start, chunkEnd + elapsed - kMidiSpeakerLag);
            showListenPosition(shown, locates);
        }
    }
    endListening(target, shown, locates);
}
