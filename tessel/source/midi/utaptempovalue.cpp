/*
 * Measures the time between taps and smooths it into a tempo for the value that owns the provider.
 * Key taps call tap() directly, while MIDI taps reach it through a posted message and notify().
 * The series state lives in the provider and is changed by tap(), reset() and endSeries();
 * lastTempo survives the end of a series. Switching the value on or off activates or deactivates
 * the provider.
 */
#include "midi/utaptempovalue.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "platform/threads/monotonic.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

namespace
{

// Limits in seconds. With a quarter-note beat the tempo is 60 / gap, so 2.5 s is 24 and 0.2 s is
// 300 beats a minute, the top of the value's range.
constexpr double kTapGapMaximum = 2.5;
constexpr double kTapGapMinimum = 0.2;
constexpr double kTapSilence = 4.0;

// When the tap came, on the monotonic clock the transport's clock time is
// read from: the play position stands still while the transport does.
double tapTempoClock()
{
    return static_cast<double>(Platform::monotonicNanoseconds()) / 1e9;
}

bool tapTempoTransportRuns()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

} // namespace

// ---------------------------------------------------------------------------
// TapTempoProvider

TapTempoProvider::TapTempoProvider(UTapTempoValue* owner, uint16 sources, int16 mode, bool passKeys)
    : value(owner), sources(sources), mode(mode), passKeys(passKeys)
{
}

TapTempoProvider::~TapTempoProvider()
{
    // Comes before the cancelling below: once the port has no receiver, no further tap can be
    // posted to this object.
    deactivate();
    // Taps the MIDI input posted and nobody heard yet.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

Veltraxon::tresult TapTempoProvider::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return CmObject::queryInterface(iid, obj);
}

double TapTempoProvider::now() const
{
    return timeSource ? timeSource() : tapTempoClock();
}

void TapTempoProvider::activate()
{
    if (active) return;
    active = true;
    // Gives getLastTempo() a usable answer even when the series ends before two taps were heard.
    lastTempo = UTapTempoValue::currentProjectTempo();
    if (sources & kMidi)
    {
        inputPort = new PMidiInput(nullptr, "TempoCalculator", 0, this, 0);
        // The merged input the MIDI system uses, else the studio's.
        PMergedMidiInput* merged = PMidiSystem::instance().getMergedInput();
        if (!merged) merged = PMergedMidiInput::getInstance();
        // Ahead of the merged output's receivers, which may take the notes.
        if (PMidiOutput* monitor = merged ? merged->getMonitor() : nullptr) monitor->connect(inputPort);
    }
    if (sources & kKeys) UPlatformController::addKeyboardHook(this);
    UController::instance().addIdleClient(this);
    reset();
}

void TapTempoProvider::deactivate()
{
    if (!active) return;
    // Cleared first, so that taps still in the message queue are dropped by notify().
    active = false;
    if (inputPort)
    {
        // Waits for a delivery running on the MIDI thread.
        inputPort->setReceiver(nullptr);
        inputPort->disconnectAll();
        inputPort->releaseRef();
        inputPort = nullptr;
    }
    if (sources & kKeys) UPlatformController::removeKeyboardHook(this);
    UController::instance().removeIdleClient(this);
}

void TapTempoProvider::reset()
{
    // The count is the number of the tap expected next, one more than the taps heard. A zero
    // lastTap means no tap yet, a zero interval no gap yet.
    count = 1;
    trend = 0;
    interval = mean = sum = firstInterval = lastTap = 0.0;
    resetPending = false;
    numerator = denominator = 4;
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        running = transport->getRunPhase() == TGTransport::kRunning;
        int32 top = 4;
        int32 bottom = 4;
        if (transport->getSignatureAt(static_cast<int32>(transport->getPositionPpq()), top, bottom) &&
            top > 0 && bottom > 0)
        {
            numerator = top;
            denominator = bottom;
        }
    }
    // One bar of taps, or two bars in short signatures: 3/4 needs 3, 2/4 needs 4. The count runs
    // one ahead, so a need of 4 is met by the third tap.
    tapsNeeded = numerator <= 2 ? numerator * 2 : numerator;
    if (mode == kSteadyMode) tapsNeeded = 4;
}

void TapTempoProvider::endSeries()
{
    reset();
    if (value) value->editFloat(0.0f);
}

void TapTempoProvider::tap(double t)
{
    // Applies only to a provider that was never activated, since activate() has already reset the
    // series.
    if (resetPending && TGTransport::getGlobal()) reset();
    // A real number, so that a whole-note signature gives a finite tempo.
    const double beatFactor = denominator / 2.0;
    // A start or stop since the reset ends the series. This tap is dropped, and the reset inside
    // endSeries() takes over the new transport state.
    if (running != tapTempoTransportRuns())
    {
        endSeries();
        return;
    }
    const double gap = t - lastTap;
    // Checked from the third tap on. On the first tap the gap is measured from zero and means
    // nothing.
    if (count > 2 && (gap > kTapGapMaximum || gap < kTapGapMinimum))
    {
        endSeries();
        return;
    }
    if (running && firstInterval != 0.0 && std::fabs(firstInterval - gap) > 0.2)
    {
        trend = firstInterval > gap ? trend - 1 : trend + 1;
        trend = std::min(std::abs(trend), 3);
    }
    if (interval > 0.0)
    {
        const int32 c = count;
        // The tolerance narrows as taps come in: at an interval of 0.5 s the third tap may be off
        // by 0.167 s, the fifth by 0.1 s. Later taps skip this test.
        if (c <= 5 && std::fabs(interval - gap) > interval / c)
        {
            endSeries();
            return;
        }
        double newWeight = 0.0;
        double oldWeight = 0.0;
        if (std::abs(trend) >= 2)
        {
            newWeight = mode == kSteadyMode ? 0.2 : 0.7;
            oldWeight = mode == kSteadyMode ? 0.8 : 0.3;
        }
        else if (c < numerator)
        {
            newWeight = static_cast<double>(numerator - c) / numerator;
            oldWeight = static_cast<double>(c) / numerator;
        }
        else
        {
            newWeight = mode == kSteadyMode ? 0.2 : 0.3;
            oldWeight = mode == kSteadyMode ? 0.8 : 0.7;
        }
        sum += gap;
        if (c > 1) mean = sum / (c - 1);
        // Early taps blend with the plain mean. In 4/4, gaps of 0.50 and 0.54 s have the mean
        // 0.52; the third tap weighs 0.25, giving 0.525 s and a tempo of about 114.3.
        if (c < tapsNeeded) interval = mean;
        interval = newWeight * gap + oldWeight * interval;
    }
    else if (lastTap > 0.0)
        interval = sum = firstInterval = gap;
    lastTap = t;
    ++count;
    if (interval > 0.0)
    {
        // Quarter notes a minute: a gap of 0.5 s in 4/4 gives 120 / (2 * 0.5) = 120, and eighths
        // of 0.25 s in 6/8 give 120 too.
        const double tempo = 120.0 / (beatFactor * interval);
        if (!std::isfinite(tempo)) return;
        // The value waits for enough taps, but lastTempo follows from the second tap on and is not
        // clamped.
        if (count >= tapsNeeded && value) value->editFloat(static_cast<float>(std::clamp(tempo, 0.0, 300.0)));
        lastTempo = tempo;
    }
}

int32 TapTempoProvider::onMidiEvent(std::intptr_t, PMidiEvent* event)
{
    // By MIDI convention a note-on with velocity 0 is a note-off, so releasing a key does not
    // count as a tap.
    if (!event || event->getStatus() != 0x90 || event->getData2() == 0) return 0;
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return 0;
    auto* message = new FMessage("Tap");
    // The time is taken here, so that a delay in the message queue does not distort the gaps.
    message->setFloat("Time", now());
    // Not unique: every tap counts.
    messenger->postMessage(static_cast<CmObject*>(this), message, false);
    return 0;
}

bool TapTempoProvider::onKeyDown(const UKeyCode&)
{
    if (!(sources & kKeys) || !active) return false;
    tap(now());
    return !passKeys;
}

bool TapTempoProvider::onKeyUp(const UKeyCode&)
{
    return false;
}

bool TapTempoProvider::notify(FMessage& message)
{
    if (message.isMessage("Tap"))
    {
        double at = 0.0;
        if (active && message.getFloat("Time", at) == Veltraxon::kResultOk) tap(at);
        return true;
    }
    if (message.isMessage("Idle"))
    {
        if (count >= 4 && now() - lastTap > kTapSilence) endSeries();
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------
// UTapTempoValue

UTapTempoValue::UTapTempoValue(uint16 sources, int16 mode, bool passKeys)
    : UFloatValue(0.0f, 300.0f), provider(new TapTempoProvider(this, sources, mode, passKeys))
{
    // Calls the base directly, because the override would also work on the provider.
    UFloatValue::setEnabled(false);
}

UTapTempoValue::~UTapTempoValue()
{
    // Done explicitly, as the provider's destructor runs only when its last reference goes.
    provider->deactivate();
    provider->releaseRef();
}

double UTapTempoValue::currentProjectTempo()
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return 120.0;
    const double tempo = transport->getTempoAtTime(transport->getPosition());
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : 120.0;
}

void UTapTempoValue::setEnabled(bool state)
{
    if (state)
    {
        // Enabling twice refreshes the tempo shown but keeps the running series, since activate()
        // then returns at once.
        projectTempo = currentProjectTempo();
        provider->activate();
        setFloat(static_cast<float>(std::clamp(projectTempo, 0.0, 300.0)));
    }
    else
    {
        provider->deactivate();
        projectTempo = 0.0;
    }
    UFloatValue::setEnabled(state);
}
