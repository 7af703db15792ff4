#include "midi/utaptempovalue.h"

#include "miditesting.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/threads/flock.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/clock/ttimer.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{

// The clock the taps read; tests set it, nobody sleeps on it. Read on the
// MIDI input thread too.
std::atomic<double> gTapClock{0.0};

double tapTestClock()
{
    return gTapClock.load();
}

// A transport of the test's own with a tempo of 90 and a signature.
class TapTestTransport
{
public:
    TapTestTransport(int16 numerator, int16 denominator)
    {
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
        tempo = new MTempoTrackEvent(90.0f);
        signature = new MSignatureTrackEvent(numerator, denominator);
        transport->setTempoTrack(tempo);
        transport->setSignatureTrack(signature);
    }
    ~TapTestTransport()
    {
        transport->setTempoTrack(nullptr);
        transport->setSignatureTrack(nullptr);
        static_cast<Veltraxon::ITempoTrack*>(tempo)->release();
        static_cast<Veltraxon::ISignatureTrack*>(signature)->release();
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }
    TapTestTransport(const TapTestTransport&) = delete;
    TapTestTransport& operator=(const TapTestTransport&) = delete;

    FLock idle;
    TGTransport* transport;
    MTempoTrackEvent* tempo;
    MSignatureTrackEvent* signature;
};

// A tap value switched on, on the test clock; its values as the taps come.
struct TapSeries
{
    explicit TapSeries(bool passKeys = false)
        : value(TapTempoProvider::kMidi | TapTempoProvider::kKeys, TapTempoProvider::kSteadyMode, passKeys)
    {
        value.getProvider().setTimeSource(&tapTestClock);
        value.setEnabled(true);
    }
    ~TapSeries() { value.setEnabled(false); }

    float tapAt(double seconds)
    {
        gTapClock = seconds;
        value.getProvider().tap(seconds);
        return value.getFloat();
    }

    UTapTempoValue value;
};

void tapTestIdle(TapTempoProvider& provider)
{
    FMessage idle("Idle");
    provider.notify(idle);
}

} // namespace

TEST(TapTempo, EvenTapsGiveTheTempoFromTheThirdTapInTheSignaturesBeat)
{
    struct Case
    {
        int16 numerator, denominator;
        double gap;
        float tempo;
    };
    for (const Case& c : {Case{4, 4, 0.5, 120.0f}, Case{6, 8, 0.5, 60.0f}, Case{3, 4, 0.4, 150.0f},
                          Case{2, 2, 0.5, 240.0f}, Case{4, 1, 1.0, 240.0f}})
    {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        TapTestTransport transport(c.numerator, c.denominator);
        TapSeries series;
        EXPECT_EQ(series.value.getFloat(), 90.0f) << "switched on, the value shows the project tempo";
        EXPECT_EQ(series.tapAt(1.0), 90.0f);
        EXPECT_EQ(series.tapAt(1.0 + c.gap), 90.0f) << "two taps give no tempo yet";
        EXPECT_FLOAT_EQ(series.tapAt(1.0 + 2 * c.gap), c.tempo);
        EXPECT_FLOAT_EQ(series.tapAt(1.0 + 3 * c.gap), c.tempo);
        EXPECT_FLOAT_EQ(static_cast<float>(series.value.getLastTempo()), c.tempo);
    }
}

TEST(TapTempo, AGapTooLongOrTooShortFromTheThirdTapEndsTheSeries)
{
    TapTestTransport transport(4, 4);
    for (double late : {3.0, 0.1})
    {
        SCOPED_TRACE(late);
        TapSeries series;
        series.tapAt(1.0);
        series.tapAt(1.5);
        EXPECT_FLOAT_EQ(series.tapAt(2.0), 120.0f);
        EXPECT_EQ(series.tapAt(2.0 + late), 0.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(series.value.getLastTempo()), 120.0f)
            << "the last good tempo stays";
        // The next taps start a new series.
        series.tapAt(10.0);
        series.tapAt(10.25);
        EXPECT_FLOAT_EQ(series.tapAt(10.5), 240.0f);
    }
    // A second tap far from the first is only the first interval.
    TapSeries slow;
    slow.tapAt(1.0);
    slow.tapAt(3.0);
    EXPECT_FLOAT_EQ(slow.tapAt(5.0), 30.0f);
}

TEST(TapTempo, SilenceEndsASeriesOfThreeTapsButNotOfTwo)
{
    TapTestTransport transport(4, 4);
    {
        TapSeries two;
        two.tapAt(1.0);
        two.tapAt(1.5);
        gTapClock = 20.0;
        tapTestIdle(two.value.getProvider());
        EXPECT_EQ(two.value.getFloat(), 90.0f) << "no time-out: the value keeps the project tempo";
    }
    TapSeries three;
    three.tapAt(1.0);
    three.tapAt(1.5);
    three.tapAt(2.0);
    gTapClock = 5.9;
    tapTestIdle(three.value.getProvider());
    EXPECT_FLOAT_EQ(three.value.getFloat(), 120.0f) << "3.9 s of silence";
    gTapClock = 6.1;
    tapTestIdle(three.value.getProvider());
    EXPECT_EQ(three.value.getFloat(), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(three.value.getLastTempo()), 120.0f);
}

// A transport that starts between two taps ends the series: the tempo the
// taps measured belongs to the stopped song.
TEST(TapTempo, ATransportStartBetweenTapsEndsTheSeries)
{
    struct Timer : TTimer
    {
        bool start() override { return true; }
        bool stop() override { return true; }
        double getSystemTime() override { return now; }
        double now = 1000.0;
    } timer;
    TapTestTransport transport(4, 4);
    TGTransport* global = transport.transport;
    global->setTransportState(TGTransport::kRealTime);
    ASSERT_TRUE(global->startClock(&timer));
    TapSeries series;
    series.tapAt(1.0);
    series.tapAt(1.5);
    EXPECT_FLOAT_EQ(series.tapAt(2.0), 120.0f);
    global->start();
    global->tick();
    timer.now += global->getStartLatency() + 0.001;
    global->tick();
    ASSERT_EQ(global->getRunPhase(), TGTransport::kRunning);
    EXPECT_EQ(series.tapAt(2.5), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(series.value.getLastTempo()), 120.0f) << "the last good tempo stays";
    // While it runs, a new series measures on.
    series.tapAt(3.0);
    series.tapAt(3.5);
    EXPECT_FLOAT_EQ(series.tapAt(4.0), 120.0f);
    global->stop();
    global->tick();
}

// MIDI taps arrive on the input thread: they reach the series only through
// the provider's message, in the order played; a note-on of velocity 0 and
// other messages are no taps, and none is consumed.
TEST(TapTempo, MidiTapsArePostedAndKeyTapsConsumedUnlessPassed)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    TapTestTransport transport(4, 4);
    {
        TapSeries series;
        TapTempoProvider& provider = series.value.getProvider();
        ASSERT_NE(provider.getInputPort(), nullptr);
        for (double at : {1.0, 1.5, 2.0})
        {
            gTapClock = at;
            for (PMidiEvent* event :
                 {new PMidiEvent(0x92, 60, 100), new PMidiEvent(0x90, 60, 0), new PMidiEvent(0xB0, 7, 100)})
            {
                EXPECT_EQ(provider.onMidiEvent(0, event), 0) << "never consumed";
                event->releaseRef();
            }
        }
        EXPECT_EQ(series.value.getFloat(), 90.0f) << "nothing changes before the messages are delivered";
        messenger->deliverMessages();
        EXPECT_FLOAT_EQ(series.value.getFloat(), 120.0f);
    }
    for (bool passKeys : {false, true})
    {
        TapSeries keys(passKeys);
        const UKeyCode space(u' ', 0, 0);
        for (double at : {1.0, 1.5, 2.0})
        {
            gTapClock = at;
            EXPECT_EQ(UPlatformController::dispatchKeyToHooks(space, true), !passKeys);
            EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(space, false));
        }
        EXPECT_FLOAT_EQ(keys.value.getFloat(), 120.0f);
    }
    // Switched off, nothing listens.
    TapSeries off;
    off.value.setEnabled(false);
    EXPECT_EQ(off.value.getProvider().getInputPort(), nullptr);
    EXPECT_FALSE(UPlatformController::dispatchKeyToHooks(UKeyCode(u' ', 0, 0), true));
}

TEST(TapTempo, APostedTapOutlivesNoProvider)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    {
        TapSeries series;
        auto* note = new PMidiEvent(0x90, 60, 100);
        series.value.getProvider().onMidiEvent(0, note);
        note->releaseRef();
    }
    // The provider went with its value; its queued tap goes with it.
    messenger->deliverMessages();
    SUCCEED();
}

// Notes played on a MIDI keyboard reach the provider through "All MIDI
// Inputs" on the loopback's input thread, also while a track takes every
// event of the merged output; the tempo follows once the posted taps are
// delivered on this thread.
using TapTempoLoopback = MidiTesting::LoopbackTest;

TEST_F(TapTempoLoopback, NotesOnAnyInputTapThroughTheMergedInput)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* merged = new PMergedMidiInput;
    PMidiSystem::instance().setMergedInput(merged);
    ASSERT_NE(PMidiSystem::instance().findSource("Keys", "Port 1"), nullptr);
    // A receiver of the merged output that takes every event, as a MIDI
    // track does, connected before tapping starts.
    MidiTesting::RecordingReceiver track;
    track.answer = 1;
    auto* trackInput = new PMidiInput(nullptr, "Track", 0, &track, 0);
    ASSERT_TRUE(trackInput->connect(merged->getOutput()));
    {
        TapTestTransport transport(4, 4);
        TapSeries series;
        ASSERT_NE(series.value.getProvider().getInputPort(), nullptr);
        for (double at : {1.0, 1.5, 2.0})
        {
            gTapClock = at;
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x90, 60, 100}, 0));
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x90, 60, 0}, 0));
            ASSERT_TRUE(loopback.waitForInput());
        }
        messenger->deliverMessages();
        EXPECT_FLOAT_EQ(series.value.getFloat(), 120.0f);
        series.value.setEnabled(false);
        EXPECT_EQ(series.value.getProvider().getInputPort(), nullptr);
    }
    messenger->deliverMessages();
    EXPECT_EQ(track.take().size(), 6u) << "the track still gets every event";
    trackInput->disconnectAll();
    trackInput->release();
    PMidiSystem::instance().setMergedInput(nullptr);
    merged->disconnectAllPorts();
    merged->release();
}
