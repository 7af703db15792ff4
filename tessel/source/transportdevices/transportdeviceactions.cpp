// What the transport device does when one of its values is pressed or changed,
// and the "Transport" commands.

#include "transportdevices/transportdevice.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/windows/udesktop.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/imarkersource.h"
#include "transport/transport/imarkertrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportpopup.h"
#include "transportdevices/transportservices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Marker positions, locators and transport positions travel through this code as plain doubles in
// seconds; wrapping them here gives locate() and the time values a TTime that carries its domain.
TTime secondsAt(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

// Decides how onNudge steps: a frame type is rounded to a whole frame first, while other types
// just move by one unit of their domain.
bool isFrameType(int32 type)
{
    // The frame types lie in two separate ranges of the domain constants, so both have to be
    // tested; a type that falls between them is not a frame type.
    return (type >= TTimeDomain::kFrames24 && type <= TTimeDomain::kFrames30Drop) ||
           (type >= TTimeDomain::kUserFrames && type <= TTimeDomain::kFrames60);
}

// The number after a command's prefix ("Set Marker12" gives 12); 0 when none.
int32 numberAfter(const char8* name, size_t prefixLength)
{
    // A name no longer than the prefix has no digits to read, and the check keeps the offset below
    // from running past the end of the string. Text that atoi cannot read also gives 0, which the
    // marker commands treat as no marker.
    if (std::strlen(name) <= prefixLength) return 0;
    return static_cast<int32>(std::atoi(name + prefixLength));
}

// Case-sensitive. A text shorter than the prefix does not match, because strncmp meets its
// terminator first.
bool startsWith(const char8* text, const char8* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The value handler

void TransportDevice::handleValueChange(UValue* value)
{
    TGTransport* transport = global();
    // While the transport is offline the change is not acted on; only the lamps are refreshed.
    if (transport && transport->isOffline())
    {
        updateLamps();
        return;
    }
    const bool pressed = value->getValue() != 0;
    const int32 tag = value->getTag();
    // Tags are consecutive within a run and marker numbers start at 1, so tag kMarkerButton + 4
    // means marker 5. This run has 15 buttons, the two below have 12 each; a new tag must not fall
    // inside any of these ranges, since they are tested before the switch.
    if (tag >= kMarkerButton && tag < kMarkerButton + 15)
    {
        if (!pressed) return;
        setQuietly(*value, 0);
        // With no modifier key held the button jumps to its marker; with any modifier it places
        // the marker at the displayed time.
        if (UController::instance().getModifiers() == 0)
            locateToMarker(tag - kMarkerButton + 1);
        else
            setMarkerAt(tag - kMarkerButton + 1);
        return;
    }
    if (tag >= kToMarker && tag < kToMarker + 12)
    {
        if (pressed) locateToMarker(tag - kToMarker + 1);
        setQuietly(*value, 0);
        return;
    }
    if (tag >= kSetMarker && tag < kSetMarker + 12)
    {
        if (pressed) setMarkerAt(tag - kSetMarker + 1);
        setQuietly(*value, 0);
        return;
    }
    switch (tag)
    {
    case kStart:
        onStart(pressed);
        break;
    case kStop:
        onStop(pressed);
        break;
    case kRecord:
        onRecord(pressed);
        break;
    case kForward:
    case kFastForward:
        onWind(*value, true);
        break;
    case kRewind:
    case kFastRewind:
        onWind(*value, false);
        break;
    case kPunchIn:
        if (transport) transport->setPunchInEnabled(pressed);
        break;
    case kPunchOut:
        if (transport)
        {
            transport->setPunchOutEnabled(pressed);
            // Turning punch-out off during a recording also withdraws the automatic stop that
            // onRecord may have set for the end of the punch range.
            if (!pressed && recording && options().stopAfterAutoPunchOut.load())
                transport->setAutoStop(-1.0, false);
        }
        break;
    case kCycle:
        onCycle();
        break;
    case kTime:
        onTimeChanged();
        break;
    case kCycleLeftTime:
    case kCycleRightTime:
        if (!transport) break;
        if (!recording)
        {
            // The locators are read back after being set, so the two fields show what the
            // transport holds and not merely what was typed. During a recording the locators stay
            // as they are, and the edited field alone is put back to the transport's value.
            transport->setLocators(cycleLeftTime.getTime(), cycleRightTime.getTime());
            setTimeQuietly(cycleLeftTime, transport->getLeftLocator());
            setTimeQuietly(cycleRightTime, transport->getRightLocator());
        }
        else if (tag == kCycleLeftTime)
            setTimeQuietly(cycleLeftTime, transport->getLeftLocator());
        else
            setTimeQuietly(cycleRightTime, transport->getRightLocator());
        break;
    case kPreRoll:
    case kPostRoll:
        if (transport) transport->changed(1);
        break;
    case kPunchInTime:
        if (transport) transport->setPunchInTime(punchInTime.getTime());
        break;
    case kPunchOutTime:
        if (transport) transport->setPunchOutTime(punchOutTime.getTime());
        break;
    case kSyncActive:
        // With the command key the click opens the setup dialog instead of switching. The value
        // has already flipped by the time this runs, so it is flipped back: a click that turned it
        // on (pressed is true) restores 0. The metronome, precount and master cases below use the
        // same pattern.
        if (UController::instance().getModifiers() & UController::kCommand)
        {
            setQuietly(syncActive, pressed ? 0 : 1);
            openSyncDialog();
            break;
        }
        setSyncActive(pressed);
        // With the cycle on, it is switched off and on again so that onCycle runs twice and hands
        // the transport the cycle state anew after the sync change.
        if (cycle.getValue())
        {
            cycle.setValueAndUpdate(0);
            cycle.setValueAndUpdate(1);
        }
        break;
    case kEditMode:
    case kUsePreRoll:
    case kUsePostRoll:
    {
        const bool command = (UController::instance().getModifiers() & UController::kCommand) != 0;
        if (tag == kUsePreRoll)
        {
            // Pre-roll and precount exclude each other: switching one on switches the other off
            // here and in the kPrecountOn case. Both resets are quiet, otherwise the two cases
            // would trigger one another.
            if (pressed) setQuietly(precountOn, 0);
            // The command key links the two rolls, so the other one takes the state of the one
            // just clicked. This has to come before the setEnabled calls, which read both values.
            if (command) setQuietly(usePostRoll, usePreRoll.getValue());
        }
        if (tag == kUsePostRoll && command) setQuietly(usePreRoll, usePostRoll.getValue());
        preRoll.setEnabled(usePreRoll.getValue() != 0);
        postRoll.setEnabled(usePostRoll.getValue() != 0);
        if (transport) transport->changed(1);
        break;
    }
    case kMetronomeOn:
        if (UController::instance().getModifiers() & UController::kCommand)
        {
            setQuietly(metronomeOn, pressed ? 0 : 1);
            TransportServices::openMetronomeSetup();
        }
        else
            changed(1);
        break;
    case kPrecountOn:
        if (UController::instance().getModifiers() & UController::kCommand)
        {
            if (usePreRoll.getValue() && !pressed) break;
            setQuietly(precountOn, pressed ? 0 : 1);
            TransportServices::openMetronomeSetup();
            break;
        }
        if (pressed)
        {
            setQuietly(usePreRoll, 0);
            preRoll.setEnabled(false);
        }
        changed(1);
        break;
    case kMasterOn:
        if (UController::instance().getModifiers() & UController::kCommand)
        {
            setQuietly(masterOn, pressed ? 0 : 1);
            GCommand("Project", "Open MasterTrack").execute();
        }
        break;
    case kTimeFormat:
        // The transport is told only when its type really differs; the local time domain follows
        // in either case, with the guard held just for that one assignment.
        if (transport && transport->getTimeDomain().getType() != timeFormat.getDomain().getType())
            transport->setTimeDomainType(timeFormat.getDomain().getType());
        {
            Quiet guard(*this);
            timeDomain.setType(timeFormat.getDomain().getType());
        }
        break;
    case kTimeFormat2:
    {
        Quiet guard(*this);
        time2.setDomainFrom(&timeFormat2);
        timeDomain2.setType(timeFormat2.getDomain().getType());
        break;
    }
    case kSwapTimeFormats:
        // Two equal formats leave nothing to exchange. Both types are read before either is
        // written, because the first setType would otherwise overwrite the value the second one
        // needs.
        if (pressed && timeFormat.getDomain() != timeFormat2.getDomain())
        {
            const int32 first = timeFormat.getType();
            const int32 second = timeFormat2.getType();
            timeFormat.setType(second);
            timeFormat2.setType(first);
        }
        setQuietly(swapTimeFormats, 0);
        break;
    case kTempo:
        if (!transport) break;
        // The tempo and signature tracks obtained from the transport are released by the caller,
        // so every path out of such a block has to pass the release().
        if (Veltraxon::ITempoTrack* track = transport->getTempoTrack())
        {
            // With the tempo track off, the typed tempo is the track's
            // rehearsal tempo; with it on, the field shows the track's tempo.
            if (!masterOn.getValue())
                track->setRehearsalTempo(tempo.getFloat());
            else
            {
                Quiet guard(*this);
                tempo.setFloat(track->getTempo(transport->getPositionPpq()));
            }
            track->release();
        }
        // Locating to the same musical position again matters because a ppq position falls at a
        // different second once the tempo has changed.
        transport->locateAndResume(TTime(transport->getMusicalDomain(), transport->getPositionPpq()));
        break;
    case kSignature:
        if (!transport) break;
        if (Veltraxon::ISignatureTrack* track = transport->getSignatureTrack())
        {
            // With the master track on, the signature is set at the current position, cut to a
            // whole ppq; with it off, it is set at the very start, position 0.
            const int64 at = masterOn.getValue() ? static_cast<int64>(transport->getPositionPpq()) : 0;
            track->setSignature(at, static_cast<int16>(signature.getNumerator()),
                                static_cast<int16>(signature.getDenominator()));
            track->release();
        }
        break;
    case kRehearsalTempo:
        // On lowers the tempo to three quarters and locks the field, so 120 becomes 90. Off
        // restores the saved figure instead of dividing back, which keeps it exact. The lock stops
        // the field from being edited meanwhile, as such an edit would be lost on restoring.
        if (pressed)
        {
            savedTempo = tempo.getFloat();
            tempo.setFloat(savedTempo * 0.75f);
            tempo.setEnabled(false);
        }
        else
        {
            tempo.setFloat(savedTempo);
            tempo.setEnabled(true);
        }
        break;
    case kNudgeUp:
    case kNudgeDown:
        if (pressed) onNudge(tag == kNudgeUp, false);
        setQuietly(*value, 0);
        break;
    case kNudgeFrameUp:
    case kNudgeFrameDown:
        if (pressed) onNudge(tag == kNudgeFrameUp, true);
        setQuietly(*value, 0);
        break;
    case kJogLeft:
        if (pressed) jog.decrement();
        setQuietly(*value, 0);
        break;
    case kJogRight:
        if (pressed) jog.increment();
        setQuietly(*value, 0);
        break;
    case kStepBar:
    case kStepBackBar:
        if (pressed) onStepBar(tag == kStepBar);
        setQuietly(*value, 0);
        break;
    case kReturnToZero:
        if (pressed) GCommand("Transport", "Return to Zero").execute();
        setQuietly(*value, 0);
        break;
    case kGotoEnd:
        if (pressed) GCommand("Transport", "Goto End").execute();
        setQuietly(*value, 0);
        break;
    case kGotoNextMarker:
    case kGotoPrevMarker:
        if (pressed) onGotoMarker(tag == kGotoNextMarker);
        setQuietly(*value, 0);
        break;
    case kMarkerWindow:
        if (pressed && markerSource) markerSource->showMarkerWindow();
        break;
    case kMarkerButtonL:
    case kMarkerButtonR:
        if (!pressed) break;
        setQuietly(*value, 0);
        // The buttons hand over to the locator buttons instead of repeating their work: no
        // modifier goes to the locator, any modifier sets it. The press arrives in the two locator
        // cases below.
        if (UController::instance().getModifiers() == 0)
            press(tag == kMarkerButtonL ? toLeftLocator : toRightLocator);
        else
            press(tag == kMarkerButtonL ? setLeftLocator : setRightLocator);
        break;
    case kToLeftLocator:
    case kToRightLocator:
        if (pressed) locate(tag == kToLeftLocator ? cycleLeftTime.getTime() : cycleRightTime.getTime(), 0);
        setQuietly(*value, 0);
        break;
    case kSetLeftLocator:
    case kSetRightLocator:
        // Uses the ordinary setTime, so that the change comes back as kCycleLeftTime or
        // kCycleRightTime, where the transport receives the new locators.
        if (pressed) (tag == kSetLeftLocator ? cycleLeftTime : cycleRightTime).setTime(displayTime.getTime());
        setQuietly(*value, 0);
        break;
    case kOnButtonRecord:
        if (pressed) onOneButtonRecord();
        break;
    default:
        break;
    }
}

// Starts playback and remembers in startPosition where it began, which onStop later uses to
// return. Releasing the button does nothing, and neither does a press without a target.
void TransportDevice::onStart(bool pressed)
{
    if (!pressed || !target) return;
    TGTransport* transport = global();
    // Start during winding ends the wind: playback begins at the position held in time, and the
    // wind flags and the clock are cleared before the lamps are redrawn.
    if (windingNow())
    {
        target->locate(time.getTime());
        target->start();
        windingForward = windingBackward = false;
        clock->stop();
        updateLamps();
        return;
    }
    // When play is already requested, a further Start only advances the transformer; nothing is
    // located, and startPosition keeps its earlier value.
    if (transport && transport->getRequestedState() == TGTransport::kRequestPlay)
    {
        TEternalToProjectTransformer::instance().advance();
        return;
    }
    // A pending cursor means the displayed position is the one to play from. It is used up here,
    // so that the next start goes back to reading time.
    if (pendingCursor > 0.0)
    {
        pendingCursor = 0.0;
        startPosition = displayTime.getTime();
        target->locate(startPosition);
        clock->setPosition(startPosition);
    }
    else
        startPosition = time.getTime();
    // Marks a start that has been asked for. It lets onStop treat a stop that follows at once as a
    // real stop, even if the transport does not yet report play as requested.
    startLatch = true;
    target->start();
}

// Works in two stages. The clean-up of preroll, one-button recording, latches, clock, automatic
// stop and shuttle runs on press and release alike; the stop itself needs a press and a target. A
// press while already stopped instead ends a running wind or returns to the start position.
void TransportDevice::onStop(bool pressed)
{
    TGTransport* transport = global();
    if (prerolling) prerolling->setValue(0);
    if (oneButtonArmed)
    {
        setQuietly(punchOut, 0);
        if (transport) transport->setPunchOutEnabled(false);
        oneButtonArmed = false;
    }
    // The latches are read before being cleared, since the decision further down depends on
    // whether a start or record had just been asked for.
    const bool latched = startLatch || recordLatch;
    startLatch = recordLatch = false;
    clock->stop();
    if (transport)
    {
        if (transport->getTransportState() != TGTransport::kRealTime)
            transport->setTransportState(TGTransport::kRealTime);
        transport->setAutoStop(-1.0, false);
    }
    setQuietly(shuttle, 500);
    windSpeed = 4.0;
    if (!pressed || !target) return;
    const bool transportRuns = transport && transport->getRequestedState() == TGTransport::kRequestPlay;
    if (!transportRuns && !latched)
    {
        if (!windingNow())
        {
            // Stop while stopped goes back to where playback last started, but only from a later
            // position. Started at 10 s and now at 25 s, it returns to 10 s; at 5 s it stays put.
            if (transport && transport->getPositionSeconds() > startPosition.seconds())
            {
                setTimeQuietly(time, startPosition);
                target->locate(time.getTime());
                setTimeQuietly(displayTime, time.getTime());
            }
        }
        else
        {
            Quiet guard(*this);
            forward.setValue(0);
            rewind.setValue(0);
            fastForward.setValue(0);
            fastRewind.setValue(0);
            windingForward = windingBackward = false;
            windButton = nullptr;
            // Stopping a wind makes the place it reached the new start position, so the next stop
            // does not jump back to where playback began before the wind.
            if (transport) startPosition = secondsAt(transport->getPositionSeconds());
            running = false;
            updateLamps();
        }
        return;
    }
    // Reached when only a latch shows that something was started. The button values are set by
    // hand to a stopped state, quietly, so that none of them triggers its own action.
    if (!transportRuns)
    {
        Quiet guard(*this);
        startValue.setValue(0);
        stopValue.setValue(1);
        record.setValue(0);
    }
    target->stop();
    // The device asked for the stop: what waits for it (switching sync off)
    // sees a stopped device before the transport's notice arrives.
    running = false;
    if (!windingNow())
    {
        // With the option on, the position returns to where playback started; with it off, it
        // stays where the transport stopped. Either way the target is located there, so device and
        // target agree. A wind in progress skips this step.
        if (options().returnToStartOnStop.load())
            setTimeQuietly(time, startPosition);
        else if (transport)
            setTimeQuietly(time, secondsAt(transport->getPositionSeconds()));
        target->locate(time.getTime());
        setTimeQuietly(displayTime, time.getTime());
    }
    windingForward = windingBackward = false;
    windButton = nullptr;
    updateLamps();
}

// Prepares a recording from standstill, then lets recordSwitchPath do the switching. Releasing
// record, or pressing it while running, needs no preparation and goes straight there.
void TransportDevice::onRecord(bool pressed)
{
    TGTransport* transport = global();
    clock->stop();
    recordLatch = true;
    if (!pressed || running)
    {
        recordSwitchPath();
        recordLatch = false;
        return;
    }
    windingForward = windingBackward = false;
    // With sync active the method ends here without punching in; recordLatch stays set, so a
    // following Stop is still handled as a real stop.
    if (syncActive.getValue()) return;
    if (pendingCursor > 0.0 && playPosition() > pendingCursor)
    {
        pendingCursor = 0.0;
        startPosition = displayTime.getTime();
        if (target) target->locate(startPosition);
        clock->setPosition(startPosition);
    }
    else
        startPosition = time.getTime();
    TTime recordStart = startPosition;
    if (recordFromLeftLocator.getValue())
    {
        // Recording from the left locator moves startPosition as well, so a later return to start
        // leads to the locator and not to the old cursor.
        recordStart = cycleLeftTime.getTime();
        startPosition = recordStart;
    }
    // The automatic stop applies only if recording begins before the right locator and the cycle
    // is not active, as otherwise the end would already be passed or playback would jump back from
    // it.
    if (transport && options().stopAfterAutoPunchOut.load() && punchOut.getValue() &&
        startPosition < cycleRightTime.getTime() && !transport->isCycleActive())
    {
        double end = cycleRightTime.getTime().seconds();
        // Post-roll extends the stop: right locator at 20 s with 2 s of post-roll stops at 22 s.
        if (usePostRoll.getValue()) end += postRoll.getTime().seconds();
        transport->setAutoStop(end, false);
    }
    if (metronome)
    {
        FMessage note("Record with Preroll");
        note.setInt("State", 1);
        metronome->notify(note);
    }
    if (recordFromLeftLocator.getValue())
    {
        locate(cycleLeftTime.getTime(), 0);
        // Waits for the transport's commands after the locate, before recordSwitchPath issues its
        // own locate and start.
        if (transport) transport->waitForCommands();
    }
    recordSwitchPath();
}

// Brings the transport in line with the record button. Off punches out at the cursor if a
// recording is under way. On punches in at the cursor when running; from standstill it schedules
// the punch-in and starts earlier by a lead-in. A call with record on during a recording only
// refreshes the lamps.
void TransportDevice::recordSwitchPath()
{
    TGTransport* transport = global();
    if (!record.getValue())
    {
        if (recording && transport)
        {
            if (options().deactivatePunchInOnStop.load())
            {
                // The quiet reset does not reach the kPunchIn case, so the transport has to be
                // told separately on the next line.
                setQuietly(punchIn, 0);
                transport->setPunchInEnabled(false);
            }
            transport->punchOut(transport->getCursorTime());
        }
        recording = false;
        updateLamps();
        return;
    }
    if (!recording && transport)
    {
        if (running)
            transport->punchIn(transport->getCursorTime());
        else
        {
            if (pendingCursor > 0.0)
            {
                pendingCursor = 0.0;
                startPosition = displayTime.getTime();
                if (target) target->locate(startPosition);
            }
            else if (!recordFromLeftLocator.getValue())
                startPosition = time.getTime();
            // One-button recording overrides the choices above and begins at the left locator;
            // onOneButtonRecord sets this flag before it presses record for that reason.
            if (oneButtonArmed) startPosition = cycleLeftTime.getTime();
            // Two bars of the opening signatures lead in.
            double leadInTicks = 3840.0;
            if (Veltraxon::ISignatureTrack* track = transport->getSignatureTrack())
            {
                // The value set above serves when there is no signature track. The lead-in is
                // measured from the project's beginning, so signatures and tempo at the recording
                // position do not affect its length.
                leadInTicks = track->barToPpq(2, 0, 0.0);
                track->release();
            }
            const double leadIn = transport->ppqToSeconds(leadInTicks);
            const TTime from = secondsAt(startPosition.seconds() - leadIn);
            // The punch-in is scheduled before the target starts rolling. With a start position of
            // 10 s and a lead-in of 4 s, playback begins at 6 s and recording at 10 s.
            transport->schedulePunchInAt(startPosition);
            if (target)
            {
                target->locate(from);
                target->start();
            }
            transport->waitForCommands();
            // A right locator inside the lead-in would send playback back before it reached the
            // punch-in. In the example above, a right locator at 8 s lies between 6 and 10, so the
            // cycle is switched off; at 5 s or 12 s it stays on.
            if (cycle.getValue() && cycleRightTime.getTime() < startPosition &&
                from < cycleRightTime.getTime())
                cycle.setValueAndUpdate(0);
            transport->setPunchInTime(startPosition);
            if (prerolling) prerolling->setValue(1);
            // Set at once without waiting for the transport's notice, so that a further record
            // press already counts as one made while running.
            running = true;
        }
    }
    recording = true;
    updateLamps();
}

// The wind buttons act as held buttons: winding lasts while the button that
// started it stays on. The plain button also shows the winding as its lamp, so
// letting go of the fast button ends the winding it started.
void TransportDevice::onWind(UValue& changed, bool forwardDirection)
{
    UValue& plain = forwardDirection ? forward : rewind;
    UValue& fast = forwardDirection ? fastForward : fastRewind;
    std::atomic<bool>& flag = forwardDirection ? windingForward : windingBackward;
    std::atomic<bool>& other = forwardDirection ? windingBackward : windingForward;
    TGTransport* transport = global();
    // Winding is refused during a recording: the direction's flag is cleared and the clock
    // stopped, leaving the recording position alone.
    if (recording)
    {
        flag = false;
        clock->stop();
        updateLamps();
        return;
    }
    if (!changed.getValue())
    {
        // A release counts only if this direction is winding and the released button is the one
        // that began it. This also ignores the late release of a button whose wind has already
        // been replaced by the opposite direction.
        if (!flag || other || (windButton && windButton != &changed)) return;
        if (target)
        {
            // During the wind displayTime holds the place reached; the target is moved there, and
            // it is started again if the transport is still meant to be playing.
            target->locate(displayTime.getTime());
            if (transport && transport->getRequestedState() == TGTransport::kRequestPlay) target->start();
        }
        flag = false;
        windButton = nullptr;
        setQuietly(plain, 0);
        setQuietly(fast, 0);
        clock->stop();
        updateLamps();
        return;
    }
    // Already winding this way, so a second button for the same direction changes neither the
    // speed nor the owner in windButton.
    if (flag) return;
    double speed = fixedWindSpeed;
    // The fast button and the shift key have the same effect, and using both does not multiply the
    // factor twice.
    if (&changed == &fast || (UController::instance().getModifiers() & UController::kShift))
        speed *= fastWindFactor;
    windSpeed = speed;
    if (running && options().stopPlaybackWhileWinding.load() && target) target->stop();
    // The clock moves the position during a wind, with a negative speed for going backward. It is
    // not started here when a transport exists in a state other than real time.
    if (!transport || transport->getTransportState() == TGTransport::kRealTime)
        clock->start(displayTime.getTime().seconds(), playPosition(), false,
                     forwardDirection ? speed : -speed);
    // The opposite direction is ended before this one is marked, so the two flags do not stay set
    // together. Its buttons are reset quietly, because an ordinary reset would enter the release
    // branch above.
    other = false;
    setQuietly(forwardDirection ? rewind : forward, 0);
    setQuietly(forwardDirection ? fastRewind : fastForward, 0);
    flag = true;
    windButton = &changed;
    updateLamps();
}

void TransportDevice::onCycle()
{
    TGTransport* transport = global();
    // One-button recording works without the cycle, so the button springs back to off while it is
    // armed.
    if (oneButtonArmed)
    {
        setQuietly(cycle, 0);
        return;
    }
    if (!transport) return;
    if (!recording) transport->setCycleOn(cycle.getValue() != 0);
    // Shows the transport's own state. During a recording, where the request is not passed on,
    // this undoes the click.
    setQuietly(cycle, transport->isCycleOn() ? 1 : 0);
}

// Passes an edit of the time field to the target. Nothing happens during a recording, nor in
// transport states other than preview and real time.
void TransportDevice::onTimeChanged()
{
    TGTransport* transport = global();
    if (recording || !transport || !target) return;
    const int32 mode = transport->getTransportState();
    // In preview the clock is moved along with the target, and playback is not restarted as it is
    // in real time.
    if (mode == TGTransport::kPreview)
    {
        target->locate(time.getTime());
        clock->setPosition(time.getTime());
        return;
    }
    if (mode != TGTransport::kRealTime) return;
    // Outside an edit bracket a change is a whole edit: locate, and play on
    // from there when the transport was playing.
    const bool wasRunning = transport->getRequestedState() == TGTransport::kRequestPlay;
    target->locate(time.getTime());
    if (wasRunning)
    {
        startPosition = time.getTime();
        target->start();
    }
}

// Moves the position by one step whose size depends on the time format: a bar in musical format, a
// whole frame in frame formats or when byFrames is set, and otherwise one unit of the domain.
void TransportDevice::onNudge(bool up, bool byFrames)
{
    if (recording) return;
    TGTransport* transport = global();
    if (!transport) return;
    const TTimeDomain domain = transport->getTimeDomain();
    const int32 type = domain.getType();
    if (!byFrames && type == TTimeDomain::kMusical)
    {
        // Goes through the step button, so the move ends up in onStepBar.
        press(up ? stepBar : stepBackBar);
        return;
    }
    TTime result;
    if (!byFrames && !isFrameType(type))
    {
        TTime current(domain, time.getTime());
        current.value += up ? 1.0 : -1.0;
        result = current;
    }
    else
    {
        if (transport->getTransportState() != TGTransport::kRealTime) return;
        // Playback is stopped before the position is read, so the step starts from the place where
        // it came to rest.
        if (running) stop();
        const TTimeDomain frames(transport->getFrameRateType(), 1.0);
        TTime current(frames, time.getTime());
        // Rounds to the nearest frame before stepping: 10.3 becomes 10 and goes to 11 or 9, while
        // 10.7 becomes 11 and goes to 12 or 10. The constant just below one half sends an exact
        // 10.5 down to 10.
        current.value = std::floor(current.value + 0.49999999) + (up ? 1.0 : -1.0);
        result = current;
    }
    // The ordinary setTime lets the change reach onTimeChanged, which moves the target; the
    // display is then only updated quietly.
    time.setTime(result);
    setTimeQuietly(displayTime, time.getTime());
}

// Moves to the next or previous bar line using the signature track, so bars of differing length
// are respected. If the track gives no bar for the position, the destination stays where it was.
void TransportDevice::onStepBar(bool forwardDirection)
{
    if (recording) return;
    TGTransport* transport = global();
    if (!transport) return;
    Veltraxon::ISignatureTrack* track = transport->getSignatureTrack();
    if (!track) return;
    const TTimeDomain musical = transport->getMusicalDomain();
    const double position = TTime(musical, time.getTime()).value;
    Veltraxon::BarBeatPosition bar{};
    double destination = position;
    if (track->getBarInfo(position, bar))
    {
        if (forwardDirection)
        {
            destination = static_cast<double>(bar.barEnd);
            // Already on the bar line, so the neighbouring bar is looked up one tick further on.
            // The tolerance of 0.001 absorbs rounding from the conversion into musical time.
            if (std::fabs(destination - position) <= 0.001 && track->getBarInfo(position + 1.0, bar))
                destination = static_cast<double>(bar.barEnd);
        }
        else
        {
            destination = static_cast<double>(bar.barStart);
            // With bars of 1920 ticks, 2000 goes back to 1920; standing on 1920 itself, the lookup
            // at 1919 finds the bar before and leads to 0.
            if (std::fabs(position - destination) <= 0.001 && track->getBarInfo(position - 1.0, bar))
                destination = static_cast<double>(bar.barStart);
        }
    }
    track->release();
    time.setTime(TTime(musical, destination));
    setTimeQuietly(displayTime, time.getTime());
}

// The device holds its own reference to the track. The new track is referenced before the old one
// is released, and passing null just lets go of the current one.
void TransportDevice::setMarkerTrack(Veltraxon::IMarkerTrack* track)
{
    if (track == markerTrack) return;
    if (track) track->addRef();
    if (markerTrack) markerTrack->release();
    markerTrack = track;
}

// Direction 0 looks for the next marker and 1 for the previous one. The value in seconds is both
// the place to search from and the result. A marker track, when set, takes precedence, and the
// marker source is then not asked.
bool TransportDevice::findAdjacentMarker(int32 direction, double& seconds)
{
    if (markerTrack) return markerTrack->findMarker(direction, seconds) == 1;
    return markerSource && markerSource->findMarker(direction, seconds);
}

bool TransportDevice::findCycleMarker(int32 n, double& left, double& right)
{
    // Cycle markers are numbered from 1, so the 0 that numberAfter gives for a missing number ends
    // here.
    if (n <= 0) return false;
    if (markerTrack) return markerTrack->getCycleMarker(n, left, right) == 1;
    return markerSource && markerSource->getCycleMarker(n, left, right);
}

void TransportDevice::onGotoMarker(bool next)
{
    if (!markerSource && !markerTrack) return;
    double seconds = displayTime.getTime().seconds();
    const bool found = findAdjacentMarker(next ? 0 : 1, seconds);
    if (found)
        locate(secondsAt(seconds), 0);
    else if (next)
        GCommand("Transport", "Goto End").execute();
    else
        locate(secondsAt(0.0), 0);
}

void TransportDevice::locateToMarker(int32 n)
{
    if (n <= 0) return;
    double seconds = 0.0;
    double end = 0.0;
    if (markerTrack)
    {
        // Cycle markers are considered only if there are no position markers at all. If position
        // markers exist but number 7 is not among them, nothing moves, even when a cycle marker 7
        // exists.
        if (markerTrack->hasPositionMarkers())
        {
            if (markerTrack->getMarkerPosition(n, seconds) == 1) locate(secondsAt(seconds), 0);
        }
        else if (markerTrack->getCycleMarkerCount() > 0 && findCycleMarker(n, seconds, end))
            locate(secondsAt(seconds), 0);
        return;
    }
    if (!markerSource) return;
    if (markerSource->hasPositionMarkers())
    {
        if (markerSource->getPositionMarker(n, seconds)) locate(secondsAt(seconds), 0);
    }
    else if (markerSource->countCycleMarkers() > 0 && markerSource->getCycleMarker(n, seconds, end))
        locate(secondsAt(seconds), 0);
}

// Places the marker at the displayed time. This goes through the marker source only; a marker
// track is not written to.
void TransportDevice::setMarkerAt(int32 n)
{
    if (markerSource && n > 0) markerSource->setPositionMarker(n, displayTime.getTime().seconds());
}

void TransportDevice::onOneButtonRecord()
{
    const TTime left = cycleLeftTime.getTime();
    const TTime right = cycleRightTime.getTime();
    // A recording range needs a left locator at or after 0 and a right locator later than it;
    // otherwise the button just springs back.
    if (left.seconds() < 0.0 || !(right > left))
    {
        setQuietly(onButtonRecord, 0);
        return;
    }
    // Must happen before oneButtonArmed is set: once armed, onCycle returns early and the
    // transport would not hear that the cycle was switched off.
    if (cycle.getValue()) cycle.setValueAndUpdate(0);
    punchOutTime.setTime(right);
    punchOut.setValueAndUpdate(1);
    oneButtonArmed = true;
    setQuietly(onButtonRecord, 0);
    // Pressed last, because recordSwitchPath reads oneButtonArmed to begin at the left locator,
    // and the punch-out must already be in place.
    press(record);
}

void TransportDevice::returnToZero()
{
    // The second where the display reads zero. Offsets of 3600 s and 3590 s put it at 10 s: from
    // 25 s the command goes to 10, from 5 s or 10 s to 0, and from 0 to 10, so repeated use
    // alternates between the two. If the result is not positive, the target is simply 0.
    const double zero = getDisplayOffset().seconds() - getTimecodeOffset().seconds();
    const double position = time.getTime().seconds();
    if (zero <= 0.0)
        locate(secondsAt(0.0), 0);
    else if (position > zero)
        locate(secondsAt(zero), 0);
    else
        locate(secondsAt(position == 0.0 ? zero : 0.0), 0);
}

void TransportDevice::gotoEnd()
{
    TTime end;
    time.getMaxTime(end);
    locate(end, 0);
}

// ---------------------------------------------------------------------------
// Commands

// A wind command from a held key acts while the key stays down; otherwise each
// invocation toggles.
bool TransportDevice::windHeld(UValue& value, GAction* action)
{
    // A key press sets the value, waits until the key is let go and then clears it, which gives
    // onWind the same on and off as a mouse button. If the value is already on, or the action did
    // not come from a key, it is toggled instead.
    if (action->isFromKey() && !value.getValue())
    {
        value.setValueAndUpdate(1);
        UController::instance().waitWhileKeyHeld();
        value.setValueAndUpdate(0);
    }
    else
        toggle(value);
    return true;
}

// Carries out a command of the "Transport" category, mostly by pressing or toggling the matching
// value, so that commands and buttons share the handling in handleValueChange. Returns true once a
// name is recognised, even if there was nothing to do; "Retrospective Record" instead returns the
// result of the service. Other categories and unknown names give false.
bool TransportDevice::interpret(GAction* action)
{
    if (!action || std::strcmp(action->getCategory().text8(), "Transport") != 0) return false;
    const char8* name = action->getName().text8();
    auto is = [name](const char8* text) { return std::strcmp(name, text) == 0; };
    UController& controller = UController::instance();

    if (is("Panel"))
    {
        if (TransportServices::panelExists())
            TransportServices::closePanel();
        else
            TransportServices::openPanel();
        return true;
    }
    if (is("Start")) return press(startValue), true;
    if (is("Stop")) return press(stopValue), true;
    if (is("StartStop"))
    {
        press(stopValue.getValue() ? startValue : stopValue);
        return true;
    }
    if (is("Record")) return toggle(record), true;
    if (is("One Button Record")) return press(onButtonRecord), true;
    if (is("Rewind")) return windHeld(rewind, action);
    if (is("Forward")) return windHeld(forward, action);
    if (is("Fast Rewind")) return windHeld(fastRewind, action);
    if (is("Fast Forward")) return windHeld(fastForward, action);
    if (is("Jog Left")) return press(jogLeft), true;
    if (is("Jog Right")) return press(jogRight), true;
    if (is("Return to Zero")) return returnToZero(), true;
    if (is("Goto End")) return gotoEnd(), true;
    if (is("Cycle")) return toggle(cycle), true;
    if (is("AutoPunch In")) return toggle(punchIn), true;
    if (is("AutoPunch Out")) return toggle(punchOut), true;
    if (is("Nudge Up")) return press(nudgeUp), true;
    if (is("Nudge Down")) return press(nudgeDown), true;
    if (is("Nudge Frame Up")) return press(nudgeFrameUp), true;
    if (is("Nudge Frame Down")) return press(nudgeFrameDown), true;
    if (is("Step Bar")) return press(stepBar), true;
    if (is("Step Back Bar")) return press(stepBackBar), true;
    // The message took the fired time already (notify).
    if (is("Fire")) return true;
    if (is("To Left Locator")) return press(toLeftLocator), true;
    if (is("To Right Locator")) return press(toRightLocator), true;
    if (is("Locate Next Marker")) return press(gotoNextMarker), true;
    if (is("Locate Previous Marker")) return press(gotoPrevMarker), true;
    if (is("Play to Next Marker"))
    {
        TGTransport* transport = global();
        if ((!markerSource && !markerTrack) || !transport) return true;
        double seconds = time.getTime().seconds();
        // If no later marker is found, playback still starts, just without a new stop point.
        if (findAdjacentMarker(0, seconds)) transport->setAutoStop(seconds, true);
        if (transport->getRequestedState() != TGTransport::kRequestPlay) transport->start();
        return true;
    }
    if (is("Set Left Locator")) return press(setLeftLocator), true;
    if (is("Set Right Locator")) return press(setRightLocator), true;
    if (is("Insert Marker"))
    {
        // Numbered markers start at 1, so the -1 passed here names none of them.
        if (markerSource) markerSource->setPositionMarker(-1, displayTime.getTime().seconds());
        return true;
    }
    if (is("Insert Cycle Marker"))
    {
        if (markerSource)
            markerSource->setCycleMarker(-1, cycleLeftTime.getTime().seconds(),
                                         cycleRightTime.getTime().seconds());
        return true;
    }
    if (startsWith(name, "Recall Cycle Marker "))
    {
        double left = 0.0;
        double right = 0.0;
        const int32 n = numberAfter(name, 20);
        if (findCycleMarker(n, left, right)) applyCycle(secondsAt(left), secondsAt(right), false);
        return true;
    }
    if (startsWith(name, "To Cycle Marker"))
    {
        double left = 0.0;
        double right = 0.0;
        // The offset is one more than the length of the prefix tested above, stepping over the
        // space: "To Cycle Marker 3" gives 3.
        const int32 n = numberAfter(name, 16);
        if (findCycleMarker(n, left, right)) locate(secondsAt(left), 0);
        return true;
    }
    if (startsWith(name, "To Marker"))
    {
        const int32 n = numberAfter(name, 9);
        if (n > 0) locateToMarker(n);
        return true;
    }
    if (startsWith(name, "Set Marker"))
    {
        const int32 n = numberAfter(name, 10);
        if (n > 0) setMarkerAt(n);
        return true;
    }
    if (is("Restart"))
    {
        // The first press stops playback, the second finds the transport stopped and returns to
        // the start position, and only then does Start play from there. A single stop would not be
        // enough when returnToStartOnStop is off.
        press(stopValue);
        press(stopValue);
        press(startValue);
        return true;
    }
    struct ToggleCommand
    {
        const char8* name;
        UValue* value;
        bool clearModifiers;
    };
    const ToggleCommand toggles[] = {
        {"Use External Sync", &syncActive, true},
        {"Metronome On", &metronomeOn, true},
        {"Precount On", &precountOn, true},
        {"Mastertrack On/Off", &masterOn, true},
        {"Start Record at Left Locator", &recordFromLeftLocator, false},
        {"Edit Mode", &editMode, false},
        {"Use PreRoll", &usePreRoll, false},
        {"Use PostRoll", &usePostRoll, false},
    };
    for (const ToggleCommand& entry : toggles)
        if (is(entry.name))
        {
            // For these four values a held command key means "open the setup" in
            // handleValueChange. A shortcut containing that key would therefore open a dialog
            // instead of switching, so the modifiers are cleared first. For the roll entries the
            // modifiers stay in effect.
            if (entry.clearModifiers) controller.setModifiers(0);
            toggle(*entry.value);
            if (entry.value == &editMode && editMode.getValue())
                GCommand("Transport", "Locate Selection Grab").execute();
            return true;
        }
    if (is("Use Pre-/Post-Roll"))
    {
        // Both rolls follow the opposite of pre-roll, which also brings them together when they
        // differ: pre-roll on and post-roll off ends with both off.
        const int32 state = usePreRoll.getValue() ? 0 : 1;
        usePreRoll.setValueAndUpdate(state);
        usePostRoll.setValueAndUpdate(state);
        return true;
    }
    if (is("Exchange Time Formats")) return press(swapTimeFormats), true;
    if (is("Project Synchronization Setup")) return openSyncDialog(), true;
    if (is("Metronome Setup")) return TransportServices::openMetronomeSetup(), true;
    if (is("Input Tempo") || is("Input Left Locator") || is("Input Right Locator"))
    {
        // These inputs need the panel, so it is opened if necessary, and the action is handed over
        // only if that succeeds.
        if (TransportServices::panelExists() || TransportServices::openPanel())
            TransportServices::handToPanel(action);
        return true;
    }
    if (is("Input Position"))
    {
        if (TransportServices::panelExists())
        {
            TransportServices::handToPanel(action);
            return true;
        }
        TransportPopup::toggle(this);
        return true;
    }
    if (is("Retrospective Record")) return TransportServices::recordRetrospective();
    if (is("Return to Start Position")) return locate(startPosition, 0), true;
    return false;
}

// Tells whether a command is available and, through checked, whether it should carry a mark. It
// changes none of the device's values.
bool TransportDevice::canInterpret(GAction* action, bool& checked)
{
    checked = false;
    if (!action || std::strcmp(action->getCategory().text8(), "Transport") != 0) return false;
    const char8* name = action->getName().text8();
    auto is = [name](const char8* text) { return std::strcmp(name, text) == 0; };
    if (is("Panel"))
    {
        checked = TransportServices::panelExists();
        return true;
    }
    if (is("Project Synchronization Setup") || is("Metronome Setup")) return true;
    struct Checked
    {
        const char8* name;
        int32 tag;
    };
    static const Checked marks[] = {
        {"Cycle", kCycle},
        {"Use External Sync", kSyncActive},
        {"Metronome On", kMetronomeOn},
        {"Precount On", kPrecountOn},
        {"Edit Mode", kEditMode},
        {"Use PreRoll", kUsePreRoll},
        {"Use PostRoll", kUsePostRoll},
        {"Mastertrack On/Off", kMasterOn},
        {"Start Record at Left Locator", kRecordFromLeftLocator},
    };
    for (const Checked& entry : marks)
        if (is(entry.name))
        {
            // The table holds tags because it is static and shared, so the value belonging to this
            // device is looked up on each call. A tag without a value leaves the command available
            // but unmarked.
            UValue* value = findValueByTag(entry.tag);
            checked = value && value->getValue() != 0;
            return true;
        }
    // Available only while there is something recorded to retrieve.
    if (is("Retrospective Record")) return TransportServices::hasRetrospectiveData();
    return GCommandManager::instance().findCommand("Transport", name) != nullptr;
}
