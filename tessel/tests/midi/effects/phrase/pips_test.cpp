/*
 * Feeds held keys to a PIps, renders slices of time and compares the captured note-ons by pitch
 * and time. The phrase is the built-in one of 16 steps or one made by phraseOf(), put in with
 * setPhrase() and then announced by phraseChanged(). Oscillator requests wait for an engine's next
 * pass, so tests that depend on the order of steps call inOrder() before they slice. Other tests
 * cover stored forms, the modulators, which move their targets on the idle message, and the texts
 * of list values.
 */
#include "midi/effects/phrase/pips.h"

#include "../effecttesting.h"

#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace EffectTesting;

namespace
{

using IpsRig = EffectRig<PIps>;

// The position oscillator walks the phrase in order (ramp up over its length).
void inOrder(PIps& effect)
{
    // The length is read now, so a test that swaps the phrase calls this afterwards; otherwise the
    // ramp would span the former phrase.
    const auto length = static_cast<int32>(effect.getPhraseLength());
    for (IPSEngine* engine : {&effect.getSlice(), &effect.getLive()})
        engine->requestOscillator(2, 1, length, length);
}

void setIps(IpsRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

// The default length outlasts the slices rendered here; a test passes its own where the release
// matters. The velocity is fixed at 90, the base for the velocity shifts tested below.
void hold(IpsRig& rig, std::initializer_list<uint8> pitches, double at = 0.0, double length = 1.0e6)
{
    for (uint8 pitch : pitches)
    {
        PMidiEvent* event = MidiChannelTest::note(0x90, pitch, 90, at);
        event->setLength(length);
        rig.play(event);
    }
}

// Keeps note-ons only, in the order of capture, so its entries pair up with those of timesOf()
// when both are read after the same slice.
std::vector<int32> pitchesOf(IpsRig& rig)
{
    std::vector<int32> out;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        if (event->isNoteOn()) out.push_back(event->getData1());
    return out;
}

std::vector<double> timesOf(IpsRig& rig)
{
    std::vector<double> out;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        if (event->isNoteOn()) out.push_back(event->getTime());
    return out;
}

// A phrase of notes at the given positions and pitches, one step each.
MiniSequence* phraseOf(int32 length, const std::vector<std::pair<double, int32>>& notes)
{
    auto* made = new MiniSequence(length, 120, false, false, 0, 0, 0, -1, -1, -1);
    NoteVectorArray& events = made->getEvents();
    // One record more than there are notes, for the end marker.
    events.resize(int32(notes.size()) + 1);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        NoteVector& record = events.at(int32(i));
        record.ppqPosition = notes[i].first;
        record.pitch = int8(notes[i].second);
        record.velocity = 100;
        record.lengthInInternalPpq = 60;
        record.index = int32(i);
        // A step lasts until the next note and the last one until the end of the phrase: positions
        // 0, 240 and 480 in a length of 960 give 240, 240 and 480. The notes must therefore come
        // in ascending order, or an offset turns negative.
        const double following = i + 1 < notes.size() ? notes[i + 1].first : double(length);
        record.ppqOffset = int32(following - notes[i].first);
    }
    // The marker ends the list without counting as a note: three notes make four records, and
    // countNotes() gives 3.
    events.at(int32(notes.size())).ppqPosition = MiniSequence::kEndMarker;
    return made;
}

} // namespace

TEST(PIps, ANewEffectAsBuilt)
{
    IpsRig rig;
    PIps& ips = *rig.effect;
    ASSERT_NE(ips.getPhrase(), nullptr);
    // In the built-in phrase every step is one note with a pitch of its own, so notes, steps and
    // distinct pitches all come to 16.
    EXPECT_EQ(ips.getPhrase()->countNotes(), 16);
    EXPECT_EQ(ips.getPhraseStepCount(), 16);
    EXPECT_EQ(ips.getDistinctPitchCount(), 16);
    struct Case
    {
        int32 tag;
        int32 value;
    };
    const Case cases[] = {{PIps::kQuantize, 120},    {PIps::kLength, 120},    {PIps::kPlayMode, 5},
                          {PIps::kOrderingMode, 4},  {PIps::kSortByPitch, 1}, {PIps::kVelocitySource, 1},
                          {PIps::kPolyphony, 0},     {PIps::kNoteHigh, 127},  {PIps::kOctaveRange, 2},
                          {PIps::kTransposeStep, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(ips.getParameterByTag(c.tag)->getValue(), c.value) << std::hex << c.tag;
    EXPECT_EQ(ips.getSortMode(), 4) << "the engines order as the list shows";
    EXPECT_EQ(ips.findValueByPath("IpsPolyphony"), ips.getParameterByTag(PIps::kPolyphony));
    EXPECT_EQ(ips.findValueByPath("NoSuchIpsValue"), nullptr);
    EXPECT_EQ(ips.getParameterByTag(PIps::kScaler)->getOwner() != nullptr, true);
}

TEST(PIps, QuantizeCarriesTheLength)
{
    IpsRig rig;
    // The quantize value becomes both the value and the minimum of the length, so a step's notes
    // cannot be set shorter than the grid.
    setIps(rig, PIps::kQuantize, 240);
    UValue* length = rig.effect->getParameterByTag(PIps::kLength);
    EXPECT_EQ(length->getValue(), 240);
    EXPECT_EQ(length->getMin(), 240);
    EXPECT_EQ(rig.effect->getQuantizeTicks(), 240);
    setIps(rig, PIps::kPositionOsc, 2);
    // The engines take a new oscillator at their next pass.
    EXPECT_EQ(rig.effect->getSlice().positionOscillator.getType(), 3) << "before the pass";
    // No slice is rendered here, so the requests are carried out by hand. The list's index is not
    // the oscillator's type: entry 2 gives type 4 and entry 0 gives type 8. The length differs
    // too, 1920 for the one and the 16 steps for the other.
    rig.effect->getSlice().carryOutRequests();
    rig.effect->getLive().carryOutRequests();
    EXPECT_EQ(rig.effect->getSlice().positionOscillator.getType(), 4) << "Random";
    EXPECT_EQ(rig.effect->getSlice().positionOscillator.getLength(), 1920);
    setIps(rig, PIps::kPositionOsc, 0);
    rig.effect->getLive().carryOutRequests();
    EXPECT_EQ(rig.effect->getLive().positionOscillator.getType(), 8) << "Up";
    EXPECT_EQ(rig.effect->getLive().positionOscillator.getLength(), 16) << "over the step count";
}

TEST(PIps, ArpStyleFollowsTheHeldKeys)
{
    IpsRig rig;
    inOrder(*rig.effect);
    // Step indices 0, 1 and 2 pick the three keys. Indices 3 to 15 have no key of their own and
    // stay on 67, which makes thirteen more notes to fill the sixteen.
    hold(rig, {60, 64, 67});
    rig.slice(0.0, 1919.0);
    std::vector<int32> expected = {60, 64, 67};
    expected.resize(16, 67);
    EXPECT_EQ(pitchesOf(rig), expected) << "index 3 and up fall on the last held key";
    std::vector<double> times;
    for (int32 i = 0; i < 16; ++i)
        times.push_back(120.0 * i);
    EXPECT_EQ(timesOf(rig), times);
}

TEST(PIps, TriggerModeMovesThePhraseToTheFirstKey)
{
    IpsRig rig;
    inOrder(*rig.effect);
    setIps(rig, PIps::kPlayMode, 0);
    // The first key covers the steps at 0, 120, 240 and 360, the second those at 960 and 1080. Had
    // the phrase continued where it stopped, the fifth note would be 64 and not 60.
    hold(rig, {60}, 0.0, 480.0);
    hold(rig, {60}, 960.0, 240.0);
    rig.slice(0.0, 1919.0);
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{60, 61, 62, 63, 60, 61}))
        << "pressed again: from the start";
    EXPECT_EQ(timesOf(rig), (std::vector<double>{0, 120, 240, 360, 960, 1080}));
}

TEST(PIps, SortNormalSilencesUnmappedPitches)
{
    IpsRig rig;
    // Ranks come from the distinct pitches in ascending order: 50 is 0, 52 is 1, 55 is 2. Keys 70
    // and 72 answer ranks 0 and 1, so the step at 240 is silent but still takes its time, and the
    // next note comes at 360.
    rig.effect->setPhrase(phraseOf(1920, {{0, 50}, {120, 52}, {240, 55}, {360, 50}}));
    rig.effect->phraseChanged();
    inOrder(*rig.effect);
    setIps(rig, PIps::kPlayMode, 2);
    hold(rig, {70, 72});
    rig.slice(0.0, 479.0);
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{70, 72, 70})) << "rank 2 (55) has no third key";
    EXPECT_EQ(timesOf(rig), (std::vector<double>{0, 120, 360}));
}

TEST(PIps, ATrackNoteIsHeldToHalfATickBeforeItsEnd)
{
    IpsRig rig;
    inOrder(*rig.effect);
    hold(rig, {60}, 0.0, 480.0);
    // A short slice, so that the release is still waiting in the input when it is looked at.
    rig.slice(0.0, 10.0);
    PEvent* waiting = rig.effect->sliceInput().first();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->getTime(), 479.5);
    EXPECT_TRUE(static_cast<PMidiEvent*>(waiting)->isNoteOff());
    // The release at 479.5 comes before the step at 480, which would otherwise sound just as the
    // key ends.
    rig.slice(10.0, 960.0);
    EXPECT_EQ(timesOf(rig), (std::vector<double>{0, 120, 240, 360})) << "nothing from 480 on";
    EXPECT_FALSE(rig.effect->getSlice().isActive());
}

TEST(PIps, TransposerMovesFromPassToPass)
{
    struct Case
    {
        int32 mode;
        int32 step;
        int32 range;
        std::vector<int32> offsets;
    };
    // Offsets are in semitones, one for each pass. Mode 1 climbs 0, 12, 24 and falls back to 0;
    // mode 2 mirrors it. Modes 3 and 4 spend two passes on one side, return to 0 and spend two on
    // the other. With range 1 a step of 7 just alternates with 0.
    const Case cases[] = {
        {1, 12, 2, {0, 12, 24, 0, 12}},
        {2, 12, 2, {0, -12, -24, 0}},
        {3, 12, 2, {0, 12, 12, 0, -12, -12, 0}},
        {4, 12, 2, {0, -12, -12, 0, 12, 12, 0}},
        {0, 12, 2, {0, 0, 0}},
        {1, 7, 1, {0, 7, 0, 7}},
    };
    for (const Case& c : cases)
    {
        IpsRig rig;
        rig.effect->getTransposeMode()->setValue(c.mode);
        setIps(rig, PIps::kTransposeStep, c.step);
        setIps(rig, PIps::kOctaveRange, c.range);
        TransposerEngine& transposer = rig.effect->getSlice().getTransposer();
        // The settings have changed since the engine was built; the reset makes the first offset
        // read that of a first pass.
        transposer.reset();
        std::vector<int32> seen;
        for (size_t i = 0; i < c.offsets.size(); ++i)
        {
            // Read before advancing, so that the untransposed first pass is part of the list.
            seen.push_back(transposer.getOffset());
            transposer.advance();
        }
        EXPECT_EQ(seen, c.offsets) << "mode " << c.mode;
    }
}

TEST(PIps, QuantizeDecidesTheCycle)
{
    IpsRig rig;
    // The notes lie 240 apart, but the default quantize of 120 decides how long a step takes, and
    // the seven steps are over after 840 ticks.
    rig.effect->setPhrase(
        phraseOf(1920, {{0, 60}, {240, 61}, {480, 62}, {720, 63}, {960, 64}, {1200, 65}, {1440, 66}}));
    rig.effect->phraseChanged();
    inOrder(*rig.effect);
    setIps(rig, PIps::kPlayMode, 0);
    rig.effect->getTransposeMode()->setValue(1);
    hold(rig, {60});
    // Up to 1000 there is room for nine steps, at 0 to 960. The first seven have the pitches 60 to
    // 66; the eighth, at 840, is 60 again with 12 added.
    rig.slice(0.0, 1000.0);
    const std::vector<int32> pitches = pitchesOf(rig);
    ASSERT_EQ(pitches.size(), 9u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_LT(pitches[i], 72) << i;
    EXPECT_EQ(pitches[7], 72) << "the pass ends after 7 x 120 = 840 ticks: one octave up";
}

TEST(PIps, SlicesSplitBetweenStepsMatchOneSlice)
{
    // Every run gets a new rig, so no playing position carries over from one division to the next.
    auto run = [](const std::vector<double>& bounds)
    {
        IpsRig rig;
        inOrder(*rig.effect);
        // Without a quantize the phrase's own step counts, times the scaler: 120 x 0.75 = 90
        // ticks.
        rig.effect->getParameterByTag(PIps::kQuantize)->setValue(0);
        rig.effect->getParameterByTag(PIps::kScaler)->setValue(0);
        static_cast<UFloatValue*>(rig.effect->getParameterByTag(PIps::kScaler))->setFloat(0.75f);
        hold(rig, {60, 64, 67});
        for (size_t i = 0; i + 1 < bounds.size(); ++i)
            rig.slice(bounds[i], bounds[i + 1]);
        return timesOf(rig);
    };
    const std::vector<double> whole = run({0.0, 1800.0});
    ASSERT_EQ(whole.size(), 20u) << "90 ticks a step";
    EXPECT_EQ(whole[1], 90.0);
    // The cuts fall between steps, right on the step at 90 and just beside it. A slice includes
    // its start and leaves out its end, so a step on a boundary sounds once, neither doubled nor
    // lost.
    EXPECT_EQ(run({0.0, 50.0, 90.0, 91.0, 170.0, 333.3, 1000.0, 1800.0}), whole);
    EXPECT_EQ(run({0.0, 89.5, 90.5, 1800.0}), whole);
}

TEST(PIps, ScalerZeroMakesEveryStepOneTick)
{
    IpsRig rig;
    inOrder(*rig.effect);
    setIps(rig, PIps::kQuantize, 0);
    // Steps of 120 x 0 ticks would never move on; the floor of one tick keeps the position
    // advancing, with five notes in five ticks.
    static_cast<UFloatValue*>(rig.effect->getParameterByTag(PIps::kScaler))->setFloat(0.0f);
    hold(rig, {60});
    rig.slice(0.0, 5.0);
    EXPECT_EQ(timesOf(rig), (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST(PIps, PitchesFoldAndVelocitiesClamp)
{
    struct Case
    {
        int32 transpose;
        int32 shift;
        uint8 key;
        int32 pitch;
        int32 velocity;
    };
    // Pitches outside the range move by whole octaves: 60 + 100 = 160 comes down by 36 to 124, and
    // 60 - 100 = -40 goes up by 48 to 8. A sum of exactly 0 is also lifted, to 12. Velocities stop
    // at 127 and at 1, not 0, because a note-on with velocity 0 means a note-off in MIDI.
    const Case cases[] = {{0, 0, 60, 60, 90},    {100, 0, 60, 124, 90}, {-100, 0, 60, 8, 90},
                          {0, 100, 60, 60, 127}, {0, -100, 60, 60, 1},  {-60, 0, 60, 12, 90}};
    for (const Case& c : cases)
    {
        IpsRig rig;
        inOrder(*rig.effect);
        setIps(rig, PIps::kTranspose, c.transpose);
        setIps(rig, PIps::kVelocityShift, c.shift);
        hold(rig, {c.key});
        // One tick is enough for the first step and too short for a second.
        rig.slice(0.0, 1.0);
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        ASSERT_EQ(rig.capture->events.size(), 1u) << c.transpose;
        EXPECT_EQ(rig.capture->events[0]->getData1(), c.pitch) << c.transpose << " " << c.shift;
        EXPECT_EQ(rig.capture->events[0]->getData2(), c.velocity) << c.transpose << " " << c.shift;
    }
}

TEST(PIps, APhraseWithoutNotesPlaysNothing)
{
    IpsRig rig;
    auto* empty = new MiniSequence(1920, 120, false, false, 0, 0, 0, -1, -1, -1);
    // The marker is the only record, so the phrase has a length but no step to play, even with a
    // key held.
    empty->getEvents().resize(1);
    empty->getEvents().at(0).ppqPosition = MiniSequence::kEndMarker;
    rig.effect->setPhrase(empty);
    rig.effect->phraseChanged();
    hold(rig, {60});
    rig.slice(0.0, 960.0);
    EXPECT_TRUE(pitchesOf(rig).empty());
}

TEST(PIps, LiveNoteOnsAreSwallowedTheirNoteOffsPass)
{
    IpsRig rig;
    PMidiEvent* on = live(0x90, 60, 100);
    // A live note-on only tells the effect which key is down. Note-offs and controllers go
    // through, which is why the capture ends with two events.
    rig.play(on);
    EXPECT_TRUE(textsOf(*rig.capture).empty());
    rig.play(live(0x80, 60, 0));
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"80 3C 00"}));
    rig.play(live(0xB0, 1, 2));
    EXPECT_EQ(textsOf(*rig.capture).size(), 2u);
}

TEST(PIps, StoredFormsKeepTheStateAndTheModulatorsApart)
{
    IpsRig rig;
    // Three notes on two pitches, unlike the built-in sixteen, so a phrase lost in storing would
    // show in the counts.
    rig.effect->setPhrase(phraseOf(960, {{0, 50}, {240, 52}, {480, 50}}));
    rig.effect->phraseChanged();
    setIps(rig, PIps::kPlayMode, 2);
    setIps(rig, PIps::kHold, 1);
    setIps(rig, PIps::kTranspose, -7);
    setIps(rig, PIps::kMod1Tag, 6);
    // Two different values: if both modulators were stored under one key, the copy would show the
    // same frequency twice.
    rig.effect->getModulator(0).frequency.setValue(33);
    rig.effect->getModulator(1).frequency.setValue(44);
    static_cast<UStringValue*>(rig.effect->getParameterByTag(PIps::kPhraseName))->setString(u"Riff");
    expectBothFormsKeep(*rig.effect);

    // The copy comes with a reference that the test has to release.
    PIps* copy = throughAttributes(*rig.effect);
    EXPECT_EQ(copy->getModulator(0).frequency.getValue(), 33);
    EXPECT_EQ(copy->getModulator(1).frequency.getValue(), 44);
    EXPECT_EQ(copy->getPhrase()->countNotes(), 3);
    EXPECT_EQ(copy->getDistinctPitchCount(), 2);
    copy->releaseRef();

    // An older list: no "Phrase", the modulator keys shared.
    auto* old = new FAttributes;
    // One shared key has to reach both modulators, and without a stored phrase the built-in
    // pattern stays.
    old->setInt("frequency", 77);
    old->setInt("playModeIndex", 1);
    auto* restored = new PIps;
    restored->restoreAttributes(*old);
    EXPECT_EQ(restored->getPhrase()->countNotes(), 16) << "the default pattern";
    EXPECT_EQ(restored->getModulator(0).frequency.getValue(), 77);
    EXPECT_EQ(restored->getModulator(1).frequency.getValue(), 77);
    EXPECT_EQ(restored->getParameterByTag(PIps::kPlayMode)->getValue(), 1);
    restored->releaseRef();
    old->releaseRef();

    FMemoryStream* preset = rig.effect->storePreset();
    ASSERT_NE(preset, nullptr);
    IpsRig other;
    // Loaded into another effect, so the values can only come from the stream.
    EXPECT_TRUE(other.effect->loadPreset(preset));
    EXPECT_EQ(other.effect->getPhrase()->countNotes(), 3);
    EXPECT_EQ(other.effect->getParameterByTag(PIps::kTranspose)->getValue(), -7);
    preset->releaseRef();
    EXPECT_FALSE(other.effect->loadPreset(nullptr));
}

TEST(PIps, TransposeTextsAndModulatorBindingAndStorage)
{
    IPSTransposeValue transpose;
    struct Text
    {
        int32 value;
        std::string text;
    };
    // Values outside the list, here 5 and -1, give an empty text.
    for (const Text& t : {Text{0, "Off"}, Text{3, "Up/Down"}, Text{4, "Down/Up"}, Text{5, ""}, Text{-1, ""}})
    {
        Veltraxon::String shown;
        transpose.valueToString(t.value, shown);
        shown.toMultiByte();
        EXPECT_EQ(std::string(shown.text8() ? shown.text8() : ""), t.text) << t.value;
    }

    // Binding takes the target's range, quantize 1 and phase 0 whatever the
    // oscillator held.
    IpsRig rig;
    IpsModulator modulator;
    // The fraction shows that binding truncates: rounding would give 1921.
    modulator.setCycleLength(1920.7);
    // Only the base part of the oscillator is replaced, with a range, density and phase that all
    // differ from what binding should leave behind.
    static_cast<PpqOscillator&>(modulator.oscillator) =
        PpqOscillator(PpqOscillator::kRampUp, 960, 240, 30, 40, 0.5);
    modulator.bind(*rig.effect, PIps::kFirstTag + 0x0a);
    UValue* target = rig.effect->getParameterByTag(PIps::kFirstTag + 0x0a);
    ASSERT_EQ(modulator.target, target);
    EXPECT_EQ(modulator.oscillator.getMin(), target->getMin());
    EXPECT_EQ(modulator.oscillator.getMax(), 127);
    EXPECT_EQ(modulator.oscillator.getDensity(), 1);
    EXPECT_EQ(modulator.oscillator.getStart(), 0.0);
    EXPECT_EQ(modulator.oscillator.getLength(), 1920) << "the length truncated";

    modulator.shape->setValue(5);
    modulator.quantize.setValue(240);
    modulator.frequency.setValue(77);
    modulator.amplitude.setValue(42);
    FAttributes stored;
    modulator.store(stored);
    IpsModulator restored;
    ASSERT_TRUE(restored.restore(stored));
    EXPECT_EQ(restored.shape->getValue(), 5);
    EXPECT_EQ(restored.quantize.getValue(), 240);
    EXPECT_EQ(restored.frequency.getValue(), 77);
    EXPECT_EQ(restored.amplitude.getValue(), 42);
    // The tag was set by bind() and travels with the stored values, though the restored modulator
    // is bound to no effect here.
    EXPECT_EQ(restored.parameterTag, PIps::kFirstTag + 0x0a);
}

TEST(PIps, DrivingHoldsTheTargetInsideItsRange)
{
    IpsRig rig;
    IpsModulator modulator;
    modulator.setCycleLength(1920.0);
    modulator.bind(*rig.effect, PIps::kFirstTag + 0x0a);
    UValue* target = modulator.target;
    ASSERT_NE(target, nullptr);
    const int32 low = target->getMin(), high = target->getMax();
    // A ramp reaching well past both ends of the target's range.
    static_cast<PpqOscillator&>(modulator.oscillator) =
        PpqOscillator(PpqOscillator::kRampUp, 1920, 1, low - 200, high + 200, 0.0);
    // The same ramp without a target, so its output shows what drive() had to clamp.
    PpqOscillator reference(PpqOscillator::kRampUp, 1920, 1, low - 200, high + 200, 0.0);
    bool sawBelow = false, sawAbove = false, sawInside = false;
    for (double position : {0.0, 200.0, 700.0, 960.0, 1300.0, 1800.0, 1919.0})
    {
        const int32 output = reference.getValue(position);
        // These flags make sure that the positions really pass both ends; otherwise the comparison
        // would hold even without any clamping.
        sawBelow |= output < low;
        sawAbove |= output > high;
        sawInside |= output > low && output < high;
        modulator.drive(position);
        EXPECT_EQ(target->getValue(), std::clamp(output, low, high)) << position;
    }
    EXPECT_TRUE(sawBelow && sawAbove && sawInside) << "the positions cover both ends and the inside";

    // Unbound, driving changes nothing.
    IpsModulator unbound;
    unbound.drive(100.0);
    EXPECT_EQ(unbound.target, nullptr);
}

// The playback's passes move the modulators' targets: in the GUI thread's
// next idle pass, both at the position the last pass reached.
TEST(PIps, PlayingDrivesBothModulatorsInTheNextIdlePass)
{
    IpsRig rig;
    std::vector<UValue*> targets;
    for (int32 i = 0; i < 2; ++i)
    {
        IpsModulator& modulator = rig.effect->getModulator(i);
        modulator.setCycleLength(1920.0);
        modulator.bind(*rig.effect, PIps::kFirstTag + (i == 0 ? 0x0a : 0x0b));
        ASSERT_NE(modulator.target, nullptr);
        // The ramps span exactly the targets' ranges and are set after bind(), which would
        // overwrite them.
        const int32 low = modulator.target->getMin(), high = modulator.target->getMax();
        // Up on the first, down on the second: the two stay apart.
        static_cast<PpqOscillator&>(modulator.oscillator) = PpqOscillator(
            i == 0 ? PpqOscillator::kRampUp : PpqOscillator::kRampDown, 1920, 1, low, high, 0.0);
        targets.push_back(modulator.target);
    }
    FMessage idle("Idle");
    for (double to : {480.0, 1400.0})
    {
        // Renders 0 to 480 and then 920 to 1400. The targets are expected at the end of the slice,
        // 480 and 1400, not at its start.
        rig.slice(to - 480.0, to);
        const std::vector<int32> before{targets[0]->getValue(), targets[1]->getValue()};
        // Stands in for the GUI thread's idle pass.
        rig.effect->notify(idle);
        for (int32 i = 0; i < 2; ++i)
        {
            const IpsModulator& modulator = rig.effect->getModulator(i);
            const int32 expected = std::clamp(PpqOscillator(modulator.oscillator).getValue(to),
                                              targets[size_t(i)]->getMin(), targets[size_t(i)]->getMax());
            EXPECT_EQ(targets[size_t(i)]->getValue(), expected) << i << " at " << to;
        }
        EXPECT_TRUE(before[0] != targets[0]->getValue() || before[1] != targets[1]->getValue()) << to;
    }
    // No pass since the last idle: the next idle leaves the targets alone.
    targets[0]->setValue(targets[0]->getMin());
    rig.effect->notify(idle);
    EXPECT_EQ(targets[0]->getValue(), targets[0]->getMin());
}

TEST(PIps, NoteValueListEndsWithTheSourcesLength)
{
    const char16* const* texts = PIps::noteValueTexts();
    int32 count = 0;
    // The list ends with a null pointer, which is what a list value made from it relies on for its
    // maximum of 17, one less than the count.
    while (texts[count])
        ++count;
    EXPECT_EQ(count, PIps::kNoteValueCount);
    EXPECT_EQ(count, 18);
    struct Entry
    {
        int32 index;
        std::u16string text;
    };
    for (const Entry& e : {Entry{0, u"32T"}, Entry{1, u"32"}, Entry{2, u"32."}, Entry{14, u"2."},
                           Entry{15, u"1T"}, Entry{16, u"1"}, Entry{17, u"Off(Source)"}})
        EXPECT_EQ(std::u16string(texts[e.index]), e.text) << e.index;
    // A list value over it shows the entries as they stand.
    UStringListValue list(texts);
    Veltraxon::String shown;
    list.valueToString(17, shown);
    shown.toMultiByte();
    EXPECT_EQ(std::string(shown.text8() ? shown.text8() : ""), "Off(Source)");
    EXPECT_EQ(list.getMax(), 17);
}
