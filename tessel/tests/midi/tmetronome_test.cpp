/*
 * Plays a simulated transport against the metronome and checks which clicks come out, when they
 * are sent and how loud they are. Tests put settings in place, activate the metronome, start the
 * transport and advance time with run() or step(). MIDI clicks are then read from the captured
 * notes, and audio clicks from the click's queues or its mixed samples. Because clicks are sent
 * ahead of their time, the tests compare the time stamped on a note and not the moment it left.
 * The rest covers the count-in, pre-roll and punch recording, stored settings, messages, and the
 * lifetime of metronome, studio and transport.
 */
#include "midi/tmetronome.h"

#include "audio/click/fadercurve.h"
#include "audio/engine/qebprocesstimer.h"
#include "base/messages/fmessage.h"
#include "metronometesting.h"
#include "transport/tempo/tdefaulttracks.h"

#include <cmath>
#include <limits>
#include <string>

using namespace MetronomeTesting;

namespace
{

// Returns the handler's own answer: 1 for a message it carried out, 0 for one it does not know,
// and -1 when "IsPrecountActive" finds the count-in off.
int32 sendMetronome(TMetronome* metronome, const char8* name)
{
    FMessage message(name);
    return metronome->handleMessage(&message);
}

// ----- The click grid -----

struct MetronomeGridCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    int16 numerator;
    int16 denominator;
    int32 countBaseNumerator; // 0: one click a beat
    int32 countBaseDenominator;
    // One bar's clicks: H high, L low; and the seconds between them at 120 BPM.
    const char* bar;
    // Has one entry for each letter of bar. The last one is the distance to the first click of the
    // next bar.
    std::vector<double> gaps;
};

class MetronomeGridTest : public MetronomeTest, public testing::WithParamInterface<MetronomeGridCase>
{
};

TEST_P(MetronomeGridTest, ClicksEveryStepOfTheBarHighOnItsFirst)
{
    const MetronomeGridCase& grid = GetParam();
    setSignature(grid.numerator, grid.denominator);
    if (grid.countBaseNumerator)
    {
        setting("UseCountBase", 1);
        setting("CountBaseN", grid.countBaseNumerator);
        setting("CountBaseD", grid.countBaseDenominator);
    }
    activate();
    playFrom(0.0);
    // Bar length in seconds, from 1920 ticks to a whole note and 960 ticks a second at 120 BPM.
    // For 6/8 that is 6 * 240 / 960 = 1.5 s.
    const double barSeconds = grid.numerator * (1920.0 / grid.denominator) / 960.0;
    // Two bars and a little: the pattern twice, then the next bar's first.
    run(2 * barSeconds + 0.2);

    const std::string pattern = grid.bar;
    const size_t perBar = pattern.size();
    std::vector<double> times = noteTimes();
    std::vector<bool> high = highs();
    // Fatal, because the loop below indexes up to click 2 * perBar, the first click of the third
    // bar.
    ASSERT_GE(times.size(), 2 * perBar + 1);
    for (size_t i = 0; i <= 2 * perBar; ++i)
    {
        EXPECT_EQ(high[i], pattern[i % perBar] == 'H') << "click " << i;
        if (i == 0) continue;
        // Entry i - 1 is the gap that leads to click i. The modulo takes the first click of a new
        // bar back to the last gap of the bar before.
        EXPECT_NEAR(times[i] - times[i - 1], grid.gaps[(i - 1) % perBar], 1e-6) << "click " << i;
    }
    // The bar lines are also checked against absolute times, since small errors that pass as
    // single gaps could add up over a bar.
    EXPECT_NEAR(times[0], 0.0, 1e-6);
    EXPECT_NEAR(times[perBar], barSeconds, 1e-6);
    EXPECT_NEAR(times[2 * perBar], 2 * barSeconds, 1e-6);
}

// At 120 BPM a quarter note lasts 0.5 s and an eighth 0.25 s. Dotted quarters of 0.75 s fall at 0,
// 0.75 and 1.5 in the 2 s bar. The next would be at 2.25, but the bar line at 2.0 restarts the
// grid, which leaves a last gap of 0.5.
INSTANTIATE_TEST_SUITE_P(
    Signatures, MetronomeGridTest,
    testing::Values(
        MetronomeGridCase{"FourFour", 4, 4, 0, 0, "HLLL", {0.5, 0.5, 0.5, 0.5}},
        MetronomeGridCase{"ThreeFour", 3, 4, 0, 0, "HLL", {0.5, 0.5, 0.5}},
        MetronomeGridCase{"SixEight", 6, 8, 0, 0, "HLLLLL", {0.25, 0.25, 0.25, 0.25, 0.25, 0.25}},
        MetronomeGridCase{
            "EighthsInFourFour", 4, 4, 1, 8, "HLLLLLLL", {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}},
        // A count base that does not divide the bar starts again at
        // the bar line.
        MetronomeGridCase{"DottedQuartersInFourFour", 4, 4, 3, 8, "HLL", {0.75, 0.75, 0.5}}),
    [](const testing::TestParamInfo<MetronomeGridCase>& info) { return std::string(info.param.name); });

// One start position and the click expected first. Both times are project seconds, and high tells
// whether that click falls on a bar line, which in 4/4 at 120 BPM comes every 2 s.
struct MetronomeStartCase
{
    double from;
    bool countBaseEighths;
    double firstClick;
    bool high;
};

TEST_F(MetronomeTest, TheFirstClickIsAtTheStartOnABeatElseAtTheNextStep)
{
    // A start exactly on the grid clicks at once, even in mid-bar: 1.0 gives a low click at 1.0.
    // Between steps it waits: 1.9 gives the high click of the bar at 2.0, and 0.1 in eighths gives
    // the low one at 0.25.
    const MetronomeStartCase cases[] = {
        {0.0, false, 0.0, true},   {2.0, false, 2.0, true}, {1.0, false, 1.0, false},
        {0.25, false, 0.5, false}, {1.9, false, 2.0, true}, {0.1, true, 0.25, false},
        {3.8, true, 4.0, true},
    };
    for (const MetronomeStartCase& start : cases)
    {
        setting("UseCountBase", start.countBaseEighths ? 1 : 0);
        setting("CountBaseN", 1);
        setting("CountBaseD", 8);
        // The metronome is deactivated and activated again so that each case starts from the
        // settings just written.
        metronome->deactivatePorts();
        activate();
        notes.notes.clear();
        playFrom(start.from);
        // 0.1 s is enough although the farthest first click lies 0.25 s after its start, because
        // clicks are sent at least 0.15 s ahead.
        run(0.1);
        ASSERT_FALSE(notes.notes.empty()) << start.from;
        const double startClock = transport->runningToClockTime(start.from);
        EXPECT_NEAR(noteTimes().front(), start.firstClick, 1e-6) << start.from;
        EXPECT_EQ(highs().front(), start.high) << start.from;
        // Running time alone would not show a late start. For a click on the start itself, the
        // stamped clock time must also be that of the start.
        if (start.firstClick == start.from)
        {
            EXPECT_NEAR(notes.notes.front().time, startClock, 1e-6) << "at once from " << start.from;
        }
        transport->stop();
        step();
    }
}

TEST_F(MetronomeTest, ACycleJumpPutsTheNextClickOnTheGridOfTheCycleStart)
{
    activate();
    transport->setLocators(seconds(0.25), seconds(1.6));
    transport->setCycleOn(true);
    playFrom(0.25);
    run(2.4);
    // 0.5, 1.0, 1.5 before the jump at 1.6; the cycle's grid then continues
    // at project 0.5, which is 1.6 + 0.25 in running time.
    const std::vector<double> times = noteTimes();
    ASSERT_GE(times.size(), 5u);
    EXPECT_NEAR(times[0], 0.5, 1e-6);
    EXPECT_NEAR(times[1], 1.0, 1e-6);
    EXPECT_NEAR(times[2], 1.5, 1e-6);
    EXPECT_NEAR(times[3], 1.85, 1e-6);
    EXPECT_NEAR(times[4], 2.35, 1e-6);
}

TEST_F(MetronomeTest, ClicksLeaveALookAheadBeforeTheirTime)
{
    activate();
    playFrom(0.0);
    const double lookAhead = metronome->getLookAhead();
    EXPECT_NEAR(lookAhead, transport->getStartLatency() + 0.15, 1e-12);
    run(3.0);
    ASSERT_GE(notes.notes.size(), 5u);
    // Each wake-up of 0.02 s takes the click whose time minus the look-ahead
    // it has passed; only the first is sent at the start itself.
    for (size_t i = 1; i < notes.notes.size(); ++i)
    {
        // For a look-ahead L, a click at 0.5 is due to leave at 0.5 - L and goes at the first
        // wake-up after that. It is thus less than L early, but by no more than one step of 0.02
        // s. The 1e-9 allows for rounding.
        const double early = notes.notes[i].time - notes.notes[i].sentAt;
        EXPECT_LT(early, lookAhead) << i;
        EXPECT_GE(early, lookAhead - 0.02 - 1e-9) << i;
    }
}

// ----- What a click is -----

TEST_F(MetronomeTest, AMidiClickIsAStampedNoteOfATenthOfASecond)
{
    // Channels count from zero, so 3 appears in the low half of the note-on status: 0x90 + 3 =
    // 0x93.
    setting("Channel", 3);
    setting("HighVelocity", 111);
    setting("LowVelocity", 55);
    activate();
    playFrom(0.0);
    run(0.6);
    ASSERT_GE(notes.notes.size(), 2u);
    const SentNote& high = notes.notes[0];
    const SentNote& low = notes.notes[1];
    EXPECT_EQ(high.status, 0x93);
    EXPECT_EQ(high.note, kHigh);
    EXPECT_EQ(high.velocity, 111);
    EXPECT_EQ(low.status, 0x93);
    EXPECT_EQ(low.note, kLow);
    EXPECT_EQ(low.velocity, 55);
    for (const SentNote& note : {high, low})
    {
        EXPECT_NE(note.flags & PMidiEvent::kImmediate, 0u);
        // The end of the note is fixed when it is sent, so its length does not depend on a later
        // wake-up.
        EXPECT_NEAR(note.end - note.time, 0.1, 1e-9);
    }
    // Notes carry clock time. The project time 0.5 has to go through the transport's conversion
    // before the two can be compared.
    EXPECT_NEAR(low.time, transport->runningToClockTime(0.5), 1e-9);
}

TEST_F(MetronomeTest, SwitchedOffClicksAreNeitherSentNorQueued)
{
    setting("MidiClick", 0);
    activate();
    playFrom(0.0);
    run(0.6);
    EXPECT_TRUE(notes.notes.empty());
    // The clicks at 0 and 0.5 are queued for audio although no MIDI note goes out, so the two
    // switches work independently.
    EXPECT_EQ(click->countPlayClicks(), 2);

    transport->stop();
    step();
    setting("MidiClick", 1);
    setting("AudioClick", 0);
    reset();
    // The stop's drop of the queue waits for the next mix.
    float scratch[8] = {};
    // A mix of 8 frames into the scratch buffer lets the click drop its old queue. Without it, the
    // two clicks of the first run would still be counted at the end.
    click->mix(true, 8, 0, 1.0f, 1.0f, scratch, scratch);
    ASSERT_EQ(click->countPlayClicks(), 0);
    playFrom(0.0);
    run(0.6);
    EXPECT_EQ(notes.notes.size(), 2u);
    EXPECT_EQ(click->countPlayClicks(), 0);
}

// The first frame of a slice of `frames` from `from` that the click mix
// touches; -1 when it stays silent.
int64 firstClickFrame(QebAudioClick& click, bool running, int64 from, int32 frames)
{
    // Both buffers start at zero, so the first sample that differs from zero marks the click. Only
    // the left channel is examined.
    std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
    click.mix(running, frames, from, 1.0f, 1.0f, left.data(), right.data());
    for (int32 i = 0; i < frames; ++i)
        if (left[static_cast<size_t>(i)] != 0.0f) return from + i;
    return -1;
}

TEST_F(MetronomeTest, AnAudioClickIsQueuedAtItsSamplePosition)
{
    transport->setSampleRate(48000.0);
    activate();
    playFrom(1.0);
    run(0.1);
    // The click at running time 1.0 is queued for sample 48000.
    ASSERT_EQ(click->countPlayClicks(), 1);
    // Clicks for playing and for the count-in are counted separately, and a normal start must add
    // nothing to the second.
    EXPECT_EQ(click->countCountInClicks(), 0);
    // The slice begins ten frames before sample 1.0 * 48000, so a click that came early would be
    // found as well.
    EXPECT_EQ(firstClickFrame(*click, true, 47990, 64), 48000);
}

// ----- Count-in -----

struct MetronomeCountInCase
{
    const char* name;
    int16 numerator; // of the project
    int16 denominator;
    // A 2 makes the fixed signature below decide the count in place of the project's: with 3/4
    // fixed in a 4/4 project, two bars give HLLHLL.
    int32 option;
    int32 fixedNumerator;
    int32 fixedDenominator;
    int32 bars;
    int32 countBaseDenominator; // 0: one click a beat
    // Expected clicks, H high and L low, and the seconds between them.
    const char* clicks;
    // The gap follows the signature that is counted or the count base: 0.5 for quarters, 0.25 for
    // eighths. It also gives the length of the count-in, as the number of clicks times the gap.
    double gap;
};

class MetronomeCountInTest : public MetronomeTest, public testing::WithParamInterface<MetronomeCountInCase>
{
};

// Follows one count-in from the request to the recording. For two bars of 4/4 before 8.0 s, the
// eight clicks last 4 s, so the count-in stands for the project time from 4.0 to 8.0. The
// transport itself starts only later, in time to pass 8.0 at the moment the count ends.
TEST_P(MetronomeCountInTest, CountsTheBarsBeforeTheRecordPosition)
{
    const MetronomeCountInCase& count = GetParam();
    setSignature(count.numerator, count.denominator);
    setting("UseSignatureOption", count.option);
    setting("SignatureN", count.fixedNumerator);
    setting("SignatureD", count.fixedDenominator);
    setting("PrecountBars", count.bars);
    if (count.countBaseDenominator)
    {
        setting("UseCountBase", 1);
        setting("CountBaseN", 1);
        setting("CountBaseD", count.countBaseDenominator);
    }
    value("precountOn").setValue(1);
    activate();
    // The record position lies on the start of bar 4 in every case.
    const double recordAt = 4 * count.numerator * (1920.0 / count.denominator) / 960.0;
    locateTo(recordAt);
    idle();

    EXPECT_EQ(sendMetronome(metronome, "CountIn"), 1);
    EXPECT_EQ(metronome->getMode(), TMetronome::kCountingIn);
    // Must be worked out before time moves on, because the first click is stamped one look-ahead
    // after the clock time of the request.
    const double first = timer.now + metronome->getLookAhead();
    // The first count-in click is queued at once, at its transport time.
    ASSERT_EQ(click->countCountInClicks(), 1);
    const auto firstSample =
        static_cast<int64>(transport->clockToRunningTime(first) * transport->getSampleRate());
    // The mix is asked with running set to false, since the count-in has to sound while the
    // transport still stands.
    EXPECT_EQ(firstClickFrame(*click, false, firstSample - 10, 64), firstSample);
    double barStart = 0.0, origin = 0.0, recordPosition = 0.0;
    EXPECT_TRUE(metronome->isCountingIn(barStart, origin, recordPosition));
    EXPECT_NEAR(origin, first, 1e-9);
    EXPECT_NEAR(recordPosition, recordAt, 1e-9);
    const std::string pattern = count.clicks;
    const double duration = static_cast<double>(pattern.size()) * count.gap;
    EXPECT_NEAR(barStart, recordAt - duration, 1e-9);
    EXPECT_NEAR(metronome->getCountInEnd(), first + duration, 1e-9);
    // The engine counts from the bar start less the look-ahead.
    EXPECT_EQ(
        QebProcessTimer::instance().getSamplePosition(),
        static_cast<int64>((recordAt - duration - metronome->getLookAhead()) * transport->getSampleRate()));

    // The limit of 1000 steps, or 20 s, ends the test with a failure if the count-in does not
    // finish.
    for (int i = 0; i < 1000 && metronome->getMode() == TMetronome::kCountingIn; ++i)
        step(0.02);
    EXPECT_EQ(metronome->getMode(), TMetronome::kCountInFinished);
    ASSERT_EQ(notes.notes.size(), pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        EXPECT_EQ(notes.notes[i].note, pattern[i] == 'H' ? kHigh : kLow) << i;
        EXPECT_NEAR(notes.notes[i].time, first + static_cast<double>(i) * count.gap, 1e-9) << i;
    }
    // The whole pattern went to the count-in queue. A click in the play queue would mean that the
    // normal grid had run alongside.
    EXPECT_EQ(click->countCountInClicks(), static_cast<int32>(pattern.size()));
    EXPECT_EQ(click->countPlayClicks(), 0);

    // The transport starts so that it reaches the record position at the
    // count-in's end, and recording begins there.
    for (int i = 0; i < 1000 && transport->getRunPhase() != TGTransport::kRunning; ++i)
        step(0.02);
    // The record position must be reached exactly when the count-in ends, so that the first
    // recorded beat follows the last count click by one gap.
    EXPECT_NEAR(transport->runningToClockTime(recordAt), first + duration, 1e-9);
    EXPECT_TRUE(transport->isRecording());
    EXPECT_EQ(metronome->getMode(), TMetronome::kRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Options, MetronomeCountInTest,
    testing::Values(MetronomeCountInCase{"TwoBarsAtTheRecordSignature", 4, 4, 0, 4, 4, 2, 0, "HLLLHLLL", 0.5},
                    MetronomeCountInCase{"FollowingTheProject", 4, 4, 1, 4, 4, 2, 0, "HLLLHLLL", 0.5},
                    MetronomeCountInCase{"FixedThreeFourInFourFour", 4, 4, 2, 3, 4, 2, 0, "HLLHLL", 0.5},
                    MetronomeCountInCase{"FixedSixEightInThreeFour", 3, 4, 2, 6, 8, 1, 0, "HLLLLL", 0.25},
                    MetronomeCountInCase{"EighthsForOneBar", 4, 4, 0, 4, 4, 1, 8, "HLLLLLLL", 0.25}),
    [](const testing::TestParamInfo<MetronomeCountInCase>& info) { return std::string(info.param.name); });

// With the switch off, "CountIn" passes straight to kCountInFinished in the same call and requests
// play. No click is sent before that, and the record position is reached after the start latency
// alone.
TEST_F(MetronomeTest, WithoutTheCountInSwitchRecordingStartsAtOnce)
{
    activate();
    locateTo(2.0);
    idle();
    const double requested = timer.now;
    EXPECT_EQ(sendMetronome(metronome, "CountIn"), 1);
    EXPECT_EQ(metronome->getMode(), TMetronome::kCountInFinished);
    // The will-record mark must be gone by now, as the request to record has already been passed
    // on.
    EXPECT_EQ(metronome->getFlags() & TMetronome::kWillRecord, 0);
    double barStart = 0.0, origin = 0.0, recordPosition = 0.0;
    EXPECT_FALSE(metronome->isCountingIn(barStart, origin, recordPosition));
    EXPECT_TRUE(notes.notes.empty());
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    for (int i = 0; i < 100 && transport->getRunPhase() != TGTransport::kRunning; ++i)
        step(0.02);
    EXPECT_NEAR(transport->runningToClockTime(2.0), requested + transport->getStartLatency(), 1e-9);
    EXPECT_TRUE(transport->isRecording());
}

// The message comes after 1 s of a count-in that lasts 4 s with the default of two bars. The 5 s
// that follow would hold both the remaining clicks and the start of the transport, so the
// unchanged count and the phase show that both were cancelled.
TEST_F(MetronomeTest, StoppingTheCountInGoesIdleAndPunchesOut)
{
    value("precountOn").setValue(1);
    activate();
    locateTo(4.0);
    idle();
    sendMetronome(metronome, "CountIn");
    run(1.0);
    const size_t counted = notes.notes.size();
    EXPECT_EQ(sendMetronome(metronome, "CountInStop"), 1);
    EXPECT_EQ(metronome->getMode(), TMetronome::kIdle);
    EXPECT_EQ(metronome->getCountInEnd(), 0.0);
    run(5.0);
    EXPECT_EQ(notes.notes.size(), counted);
    EXPECT_NE(transport->getRunPhase(), TGTransport::kRunning);
}

// A stopped transport's clock may rest past the metronome's task while it
// neither counts in nor clicks.
TEST_F(MetronomeTest, ItsTaskLetsAStoppedTransportRestUnlessItCountsInOrClicks)
{
    value("precountOn").setValue(1);
    activate();
    locateTo(4.0);
    idle();
    EXPECT_TRUE(metronome->isAsleep());
    // Infinity means that no task asks for a wake-up. While the count-in runs, the next one is at
    // most one kTaskInterval away, or clicks would be missed.
    EXPECT_EQ(transport->getRestUntil(timer.now), std::numeric_limits<double>::infinity());

    sendMetronome(metronome, "CountIn");
    EXPECT_FALSE(metronome->isAsleep());
    EXPECT_LE(transport->getRestUntil(timer.now), timer.now + TMetronome::kTaskInterval + 1e-9);
    EXPECT_EQ(sendMetronome(metronome, "CountInStop"), 1);
    EXPECT_TRUE(metronome->isAsleep());

    playFrom(1.0);
    EXPECT_EQ(metronome->getMode(), TMetronome::kRunning);
    EXPECT_FALSE(metronome->isAsleep());
    transport->stop();
    run(0.1);
    // The task sleeps again only after the stop has been worked through, hence the short run
    // before this check.
    EXPECT_TRUE(metronome->isAsleep());
}

// ----- Settings and messages -----

TEST_F(MetronomeTest, StartsWithTheDefaultsOfItsSettings)
{
    // Clears the stored values first, so that the constructor has only its built-in ones to fall
    // back on.
    clearMetronomeDefaults();
    auto* fresh = new TMetronome;
    const TMetronome::Settings defaults = fresh->getSettings();
    EXPECT_EQ(defaults.midiClick, 1);
    EXPECT_EQ(defaults.channel, 9);
    EXPECT_EQ(defaults.highNote, 60);
    EXPECT_EQ(defaults.lowNote, 60);
    EXPECT_EQ(defaults.highVelocity, 100);
    EXPECT_EQ(defaults.lowVelocity, 80);
    EXPECT_EQ(defaults.audioClick, 1);
    EXPECT_EQ(defaults.precount, 1);
    EXPECT_EQ(defaults.precountBars, 2);
    EXPECT_EQ(defaults.useSignatureOption, 0);
    EXPECT_EQ(defaults.signatureNumerator, 4);
    EXPECT_EQ(defaults.signatureDenominator, 4);
    EXPECT_EQ(defaults.useCountBase, 0);
    EXPECT_EQ(defaults.countBaseNumerator, 1);
    EXPECT_EQ(defaults.countBaseDenominator, 4);
    EXPECT_EQ(defaults.inPlay, 1);
    EXPECT_EQ(defaults.inRecord, 1);
    // This is the level before activation. Activating without a stored level changes it to 63,
    // which another test checks.
    EXPECT_EQ(fresh->getLevel().getValue(), 127);
    EXPECT_EQ(fresh->getMode(), TMetronome::kIdle);
    EXPECT_EQ(TMetronome::getInstance(), fresh);
    // Its one port is the MIDI output "Metronome Output".
    EXPECT_EQ(fresh->countOutputPorts(), 1);
    EXPECT_EQ(fresh->countInputPorts(), 0);
    EXPECT_NE(fresh->findOutputPort("Metronome Output"), nullptr);
    EXPECT_TRUE(fresh->isA("PMidiDevice"));
    fresh->releaseRef();
    // Releasing the metronome that is the current instance must clear the pointer, or
    // getInstance() would hand out a dead object.
    EXPECT_EQ(TMetronome::getInstance(), nullptr);
}

// A release without deactivatePorts() has to undo the registration by itself. The listener count
// shows one part of that. The play and record steps at the end have no expectations and are there
// to trigger calls that would reach the freed object.
TEST_F(MetronomeTest, AMetronomeReleasedWhileActiveLeavesNothingBehind)
{
    const int32 listeners = transport->countListeners();
    auto* other = new TMetronome;
    other->activatePorts();
    EXPECT_EQ(transport->countListeners(), listeners + 1);
    other->releaseRef();
    EXPECT_EQ(transport->countListeners(), listeners);
    // Neither the transport's task nor the device's "Record with Preroll"
    // reaches the released metronome.
    playFrom(0.0);
    run(0.5);
    value("record").setValue(1);
    idle();
}

TEST_F(MetronomeTest, JoinsTheStudioWithItsFlagsAndNameAndParameters)
{
    EXPECT_EQ(metronome->getNodeFlags() & 0x82u, 0x82u);
    EXPECT_STREQ(metronome->getID().text8(), "Metronome");
    ASSERT_EQ(metronome->countParameters(), 3);
    const struct
    {
        int32 tag;
        const char8* name;
    } rows[] = {{TMetronome::kLevelTag, "clickLevel"},
                {TMetronome::kInRecordTag, "tickInRecord"},
                {TMetronome::kInPlayTag, "tickInPlayback"}};
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(metronome->getParameterTag(i), rows[i].tag);
        // The path and the tag must lead to the same value object, so that a change made through
        // one is seen through the other.
        EXPECT_EQ(metronome->findValueByPath(rows[i].name), metronome->getParameterByTag(rows[i].tag));
    }
    EXPECT_EQ(metronome->findValueByPath("clickLevel"), &metronome->getLevel());
}

TEST_F(MetronomeTest, ActivationReadsTheLevelAndSwitchesAndKnowsTheTransportDevice)
{
    activate();
    EXPECT_TRUE(metronome->isActivated());
    EXPECT_TRUE(metronome->isRegistered());
    // No stored level: 63.
    EXPECT_EQ(metronome->getLevel().getValue(), 63);
    // The fallback level is also written to the store, so the next activation finds 63 as a stored
    // value.
    EXPECT_EQ(stored("MetronomLevel"), 63);
    EXPECT_EQ(metronome->getMode(), TMetronome::kIdle);

    const int32 listeners = transport->countListeners();
    metronome->deactivatePorts();
    EXPECT_FALSE(metronome->isActivated());
    EXPECT_EQ(transport->countListeners(), listeners - 1);
    // These are changed while the metronome is inactive and must be picked up by the next
    // activation.
    setting("MetronomLevel", 100);
    setting("InPlay", 0);
    activate();
    EXPECT_EQ(metronome->getLevel().getValue(), 100);
    EXPECT_EQ(metronome->getSettings().inPlay, 0);
    EXPECT_EQ(transport->countListeners(), listeners);
    EXPECT_EQ(metronome->findValueByPath("tickInPlayback")->getValue(), 0);
    EXPECT_EQ(metronome->findValueByPath("tickInRecord")->getValue(), 1);

    // The switches write their settings back.
    metronome->findValueByPath("tickInRecord")->setValue(0);
    EXPECT_EQ(metronome->getSettings().inRecord, 0);
    EXPECT_EQ(stored("InRecord"), 0);
}

// Registering at level 63 scales the volumes but leaves the velocities as stored. A later change
// of the level scales both: at 64, velocity 100 becomes 6400 / 127 = 50 and 80 becomes 5120 / 127
// = 40, with the fraction dropped.
TEST_F(MetronomeTest, ALevelChangeRescalesVelocitiesAndVolumesRegisteringDoesNot)
{
    setting("HighVelocity", 100);
    setting("LowVelocity", 80);
    setting("BeepVolume", 32767);
    setting("BeepVolumeHi", 16000);
    setting("HighSoundVolume", 20000);
    setting("LowSoundVolume", 10000);
    activate();
    // Registered at level 63: the velocities as stored, the volumes scaled.
    TMetronome::Settings now = metronome->getSettings();
    EXPECT_EQ(now.highVelocity, 100);
    EXPECT_EQ(now.lowVelocity, 80);
    const float registered = 63.0f / 127.0f;
    // 32767 * 63 / 127 is cut to the whole fader position 16254 before it is turned into a gain,
    // and the expected value repeats that step.
    EXPECT_FLOAT_EQ(click->getLowBeepGain(),
                    faderPositionToGain(static_cast<int32>(32767 * (32767.0f / 32767.0f * registered))));
    EXPECT_NEAR(click->getHighSoundVolume(), 20000.0f / 32767.0f * registered, 1e-6);

    metronome->getLevel().setValue(64);
    now = metronome->getSettings();
    EXPECT_EQ(now.highVelocity, 100 * 64 / 127);
    EXPECT_EQ(now.lowVelocity, 80 * 64 / 127);
    // Here the scaled volume is itself cut to a whole number first: 32767 * 64 / 127 gives 16512.
    // Sounds do the same, 20000 becoming 10078 and 10000 becoming 5039, so dividing without the
    // cut would give slightly different floats.
    const int32 low = static_cast<int32>(32767.0f * 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(click->getLowBeepGain(),
                    faderPositionToGain(static_cast<int32>(32767.0f * (static_cast<float>(low) / 32767.0f))));
    const int32 highSound = static_cast<int32>(20000.0f * 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(click->getHighSoundVolume(), static_cast<float>(highSound) / 32767.0f);
    const int32 lowSound = static_cast<int32>(10000.0f * 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(click->getLowSoundVolume(), static_cast<float>(lowSound) / 32767.0f);
    EXPECT_EQ(stored("MetronomLevel"), 64);
    // The notes go out at the new velocities.
    playFrom(0.0);
    run(0.6);
    ASSERT_GE(notes.notes.size(), 2u);
    EXPECT_EQ(notes.notes[0].velocity, 50);
    EXPECT_EQ(notes.notes[1].velocity, 40);
}

TEST_F(MetronomeTest, RegistrationConfiguresTheAudioClick)
{
    setting("BeepPitchLo", 0);
    setting("BeepPitchHi", 32767);
    setting("CustomClick", 1);
    setting("MetronomLevel", 127);
    activate();
    // The two ends of the pitch setting: 0 gives 250 and 32767 gives 2000.
    EXPECT_DOUBLE_EQ(click->getLowPitch(), 250.0);
    EXPECT_NEAR(click->getHighPitch(), 2000.0, 1e-3);
    EXPECT_TRUE(click->isCustomClick());
    // Full level and full volume: the top of the fader.
    EXPECT_FLOAT_EQ(click->getLowBeepGain(), 2.0f);
    // The sound volume is not set in this test, so 16383 is its default, unchanged at the full
    // level of 127.
    EXPECT_NEAR(click->getLowSoundVolume(), 16383.0f / 32767.0f, 1e-6);
}

TEST_F(MetronomeTest, AnswersWhetherTheCountInIsOn)
{
    activate();
    EXPECT_EQ(sendMetronome(metronome, "IsPrecountActive"), 1);
    setting("Precount", 0);
    reset();
    // Off is answered with -1 because 0 already means an unknown message. A caller that only tests
    // for nonzero would take off for on.
    EXPECT_EQ(sendMetronome(metronome, "IsPrecountActive"), -1);
    EXPECT_EQ(sendMetronome(metronome, "No Such Message"), 0);
}

TEST_F(MetronomeTest, ActivateAndDeactivateMessagesRegisterAndUnregister)
{
    activate();
    const int32 listeners = transport->countListeners();
    EXPECT_EQ(sendMetronome(metronome, "Deactivate"), 1);
    EXPECT_FALSE(metronome->isRegistered());
    EXPECT_EQ(transport->countListeners(), listeners - 1);
    // Connected, but not following the transport.
    recapture();
    playFrom(0.0);
    run(1.0);
    EXPECT_TRUE(notes.notes.empty());
    EXPECT_EQ(sendMetronome(metronome, "Activate"), 1);
    recapture();
    EXPECT_TRUE(metronome->isRegistered());
    EXPECT_EQ(transport->countListeners(), listeners);
    // Registered while playing: clicks follow at once.
    run(1.0);
    // The metronome joins in the middle of playing and has to find its place on the grid without a
    // start notice from the transport.
    EXPECT_FALSE(notes.notes.empty());
    // Twice changes nothing.
    EXPECT_EQ(sendMetronome(metronome, "Activate"), 1);
    // A second "Activate" still answers 1 but must not add another listener, which would stay
    // behind after a single "Deactivate".
    EXPECT_EQ(transport->countListeners(), listeners);
}

// The pre-roll mark has two ways to go away, a locate while stopped and a message with State 0, so
// it is set again between the two checks. Both kinds of message are answered with false although
// they take effect.
TEST_F(MetronomeTest, PreRollAndWillRecordFlagsFollowTheirMessages)
{
    activate();
    FMessage preroll("Record with Preroll");
    preroll.setInt("State", 1);
    EXPECT_FALSE(metronome->notify(preroll));
    EXPECT_NE(metronome->getFlags() & TMetronome::kPrerollArmed, 0);
    // A locate while stopped disarms it.
    locateTo(1.0);
    EXPECT_EQ(metronome->getFlags() & TMetronome::kPrerollArmed, 0);
    EXPECT_FALSE(metronome->notify(preroll));
    preroll.setInt("State", 0);
    metronome->notify(preroll);
    EXPECT_EQ(metronome->getFlags() & TMetronome::kPrerollArmed, 0);

    FMessage willRecord("WillRecord");
    EXPECT_FALSE(metronome->notify(willRecord));
    EXPECT_NE(metronome->getFlags() & TMetronome::kWillRecord, 0);
    // The transport's stop clears it.
    playFrom(0.0);
    // Sent again after the start, so that the mark is set when the stop comes and its absence
    // afterwards is the stop's doing.
    metronome->notify(willRecord);
    transport->stop();
    step();
    EXPECT_EQ(metronome->getFlags() & TMetronome::kWillRecord, 0);
    EXPECT_EQ(metronome->getMode(), TMetronome::kIdle);
}

// ----- Which clicks sound -----

TEST_F(MetronomeTest, ClicksInRecordOnlySoundWhileRecordingFromTheClickBeforeThePunchIn)
{
    setting("InPlay", 0);
    setting("InRecord", 1);
    activate();
    // The click at 2.0 leaves before recording has begun, because of the look-ahead. It can only
    // be let through by comparing its own time with the punch-in time, not by asking whether the
    // transport is recording.
    transport->setPunchInTime(seconds(2.0));
    transport->setPunchInEnabled(true);
    playFrom(0.0);
    run(3.2);
    ASSERT_TRUE(transport->isRecording());
    // Nothing before the punch-in; the click at the punch-in and all after.
    const std::vector<double> times = noteTimes();
    ASSERT_GE(times.size(), 3u);
    EXPECT_NEAR(times[0], 2.0, 1e-6);
    EXPECT_NEAR(times[1], 2.5, 1e-6);
    EXPECT_NEAR(times[2], 3.0, 1e-6);
}

TEST_F(MetronomeTest, APreRollClicksUpToTheRecordStartWithTheCountInSwitch)
{
    value("metronomeOn").setValue(0);
    value("precountOn").setValue(1);
    activate();
    // The locate has to come before the message, since a locate while stopped would disarm the
    // pre-roll again.
    locateTo(0.0);
    FMessage preroll("Record with Preroll");
    preroll.setInt("State", 1);
    metronome->notify(preroll);
    // Recording starts at 2.0 after the pre-roll.
    transport->setPunchInTime(seconds(2.0));
    transport->setPunchInEnabled(true);
    play();
    run(3.5);
    ASSERT_TRUE(transport->isRecording());
    const std::vector<double> times = noteTimes();
    // The clicks are at 0, 0.5, 1.0, 1.5 and 2.0, the last on the record start itself. Nothing
    // follows during the recording because the metronome switch is off, and the pre-roll mark has
    // been used up.
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], 0.5 * static_cast<double>(i), 1e-6);
    EXPECT_EQ(metronome->getFlags() & TMetronome::kPrerollArmed, 0);
}

TEST_F(MetronomeTest, ClicksInPlayOnlySoundOutsideTheRecordingAndFromThePunchOutInAPostRoll)
{
    setting("InPlay", 1);
    setting("InRecord", 0);
    device->setPostRollOn(true);
    device->setPostRollTime(1.0);
    activate();
    transport->setPunchInTime(seconds(1.0));
    transport->setPunchOutTime(seconds(3.0));
    transport->setPunchInEnabled(true);
    transport->setPunchOutEnabled(true);
    playFrom(0.0);
    run(4.2);
    // 0 and 0.5 before the punch-in; none while recording; the click at the
    // punch-out and those after it.
    const std::vector<double> times = noteTimes();
    // The click at 1.0 already belongs to the recording, and the one at 3.0 no longer does, so the
    // recorded range includes its start and excludes its end. 4.5 lies beyond the 4.2 s of the run
    // and is there because clicks leave early.
    const double expected[] = {0.0, 0.5, 3.0, 3.5, 4.0, 4.5};
    ASSERT_EQ(times.size(), std::size(expected));
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], expected[i], 1e-6) << i;
}

TEST_F(MetronomeTest, SwitchesDecideWhetherClicksSoundWhilePlaying)
{
    struct Case
    {
        int32 metronomeOn;
        int32 inPlay;
        bool sounds;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    // Both switches must be on for a click to sound. Each case stops the transport at its end, so
    // that the next starts afresh with its own settings.
    for (const Case& c : cases)
    {
        setting("InPlay", c.inPlay);
        value("metronomeOn").setValue(c.metronomeOn);
        reset();
        notes.notes.clear();
        playFrom(0.0);
        run(1.0);
        EXPECT_EQ(!notes.notes.empty(), c.sounds) << c.metronomeOn << c.inPlay;
        transport->stop();
        step();
    }
}

TEST_F(MetronomeTest, TheTransportsStopEndsTheClicks)
{
    activate();
    playFrom(0.0);
    run(1.0);
    EXPECT_EQ(metronome->getMode(), TMetronome::kRunning);
    // Clicks sent ahead before the stop are already in this count. The check is that the 2 s after
    // the stop add none.
    const size_t sent = notes.notes.size();
    transport->stop();
    step();
    EXPECT_EQ(metronome->getMode(), TMetronome::kIdle);
    run(2.0);
    EXPECT_EQ(notes.notes.size(), sent);
}

TEST_F(MetronomeTest, ANewSignatureTrackOfTheTransportIsFollowed)
{
    activate();
    auto* track = new TDefaultSignatureTrack;
    track->setSignature(0, 3, 4);
    transport->setSignatureTrack(track);
    // Gives up the test's own reference after the transport has taken the track.
    track->release();
    idle();
    playFrom(0.0);
    run(3.1);
    // 3/4: the high click comes back after three beats.
    const std::vector<bool> high = highs();
    ASSERT_GE(high.size(), 4u);
    EXPECT_TRUE(high[0]);
    EXPECT_FALSE(high[1]);
    EXPECT_FALSE(high[2]);
    // With three beats to the bar, the fourth click is the first of the second bar. In 4/4 it
    // would still be a low one.
    EXPECT_TRUE(high[3]);
}

} // namespace

namespace
{

TEST(MetronomeStartUp, MakesTheOneMetronomeAndHandsItToTheStudio)
{
    auto* studio = new PStudio;
    TMetronome* before = TMetronome::getInstance();
    TMetronome::startUp();
    TMetronome* made = TMetronome::getInstance();
    ASSERT_NE(made, nullptr);
    if (before)
    {
        // One exists already (another test ran the start-up records): no second.
        EXPECT_EQ(made, before);
    }
    else
    {
        EXPECT_EQ(studio->lookupDevice("Metronome"), made);
        EXPECT_EQ(made->getNodeFlags() & TMetronome::kStudioFlags, TMetronome::kStudioFlags);
        EXPECT_NE(made->findOutputPort(TMetronome::kOutputName), nullptr);
        EXPECT_TRUE(made->isA("TMetronome"));
        FClass* record = FClassRegistry::instance()->find("TMetronome");
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->getParent()->getName(), "PMidiDevice");
        TMetronome::startUp();
        EXPECT_EQ(TMetronome::getInstance(), made);
        // Ends this metronome in order: shutDown() first, then the studio lets go of its devices,
        // after which no instance may be left for later tests.
        TMetronome::shutDown();
        studio->removeAllDevices();
        EXPECT_EQ(TMetronome::getInstance(), nullptr);
    }
    studio->releaseRef();
}

// The metronome still counts as registered when its transport goes, so it must notice the loss
// itself. The count-in request and the deactivation are the two calls that would otherwise use the
// old transport or its task. The test passes by reaching the end.
TEST(MetronomeLifetime, OutlivesTheTransportItFollowed)
{
    FHostClasses::runRegistrars();
    TransportTesting::ManualTimer timer;
    auto* transport = new TGTransport;
    transport->startClock(&timer);
    auto* metronome = new TMetronome;
    metronome->activatePorts();
    EXPECT_TRUE(metronome->isRegistered());
    // The transport goes first, and its task with it: what the metronome
    // does afterwards must not reach either.
    transport->releaseRef();
    FMessage countIn("CountIn");
    metronome->notify(countIn);
    // A second transport exists when the metronome is deactivated, although the metronome did not
    // register with this one. Leaving must cope with that as well.
    auto* next = new TGTransport;
    next->startClock(&timer);
    metronome->deactivatePorts();
    metronome->releaseRef();
    next->releaseRef();
}

} // namespace
