/*
 * Plays keys into an arpeggiator inside an EffectRig, advances it over ranges of ticks and
 * compares the note-ons that the rig's capture collected. A playing test sets its parameters, then
 * holds the keys, then runs the slices. Steps are made while a slice runs, so a capture read
 * before that shows just what went straight through. As built, steps lie 120 ticks apart and 480
 * ticks give four of them. The closing tests store the settings as a record and read it back,
 * including foreign and shortened ones.
 */
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using MidiArpeggiatorRig = EffectRig<PMidiArpeggiator>;

// A played note of the given length in ticks.
PMidiEvent* timed(uint8 pitch, double time, double length, uint8 velocity = 100)
{
    // The length decides when the key counts as released, since no separate note-off is played for
    // it. Callers hand the event straight to rig.play and keep no pointer.
    PMidiEvent* event = MidiChannelTest::note(0x90, pitch, velocity, time);
    event->setLength(length);
    return event;
}

// The note numbers the rig heard, and their times.
std::vector<int32> pitchesOf(MidiArpeggiatorRig& rig)
{
    // Takes the capture's lock itself. A std::mutex is not recursive, so a test that walks the
    // events under its own guard has to call this helper before taking that guard.
    std::vector<int32> pitches;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        if (event->isNoteOn()) pitches.push_back(event->getData1());
    return pitches;
}

std::vector<double> timesOf(MidiArpeggiatorRig& rig)
{
    std::vector<double> times;
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        if (event->isNoteOn()) times.push_back(event->getTime());
    return times;
}

// The keys share one start time and so form a single chord. The default length of 100000 ticks
// outlasts the slices of the tests that use it, so no key is released midway.
void hold(MidiArpeggiatorRig& rig, std::initializer_list<uint8> pitches, double time = 0.0,
          double length = 100000.0)
{
    for (uint8 pitch : pitches)
        rig.play(timed(pitch, time, length));
}

void setMidiArpeggiator(MidiArpeggiatorRig& rig, int32 tag, int32 value)
{
    // Going through the parameter makes the effect's reaction (flags, order, switches) part of
    // what is tested.
    rig.effect->getParameterByTag(tag)->setValue(value);
}

} // namespace

TEST(PMidiArpeggiator, StartsAsBuilt)
{
    MidiArpeggiatorRig rig;
    PMidiArpeggiator& arp = *rig.effect;
    EXPECT_EQ(arp.getFlags(), 0x84u);
    EXPECT_EQ(arp.getParameterByTag(PMidiArpeggiator::kMode)->getValue(), 3)
        << "follows the flags: Down Only";
    EXPECT_EQ(arp.getQuantizeTicks(), 120);
    EXPECT_EQ(arp.getLengthTicks(), 120);
    // Order entries count from 1, and 0 means an unused place. The order as built is 4, 2, 3, 1,
    // which the pattern test below plays out.
    EXPECT_EQ(arp.getOrderLength(), 4);
    EXPECT_EQ(arp.getOrderEntry(0), 4);
    EXPECT_EQ(arp.getChordNote(0), 64);
    // The template as built has four notes, and -1 marks the place after the last one.
    EXPECT_EQ(arp.getChordNote(4), -1);
    EXPECT_EQ(arp.getParameterByTag(PMidiArpeggiator::kMode1 + 3)->getValue(), 1) << "the switch of the mode";
    EXPECT_EQ(arp.findValueByPath("ArpeggiatorPort"), nullptr);
    EXPECT_EQ(arp.findValueByPath("ArpeggiatorThreshhold"),
              arp.getParameterByTag(PMidiArpeggiator::kThreshold));
    // Tab 1 reads Off although the order already has four entries: the order as built does not
    // come from the tabs, and the first tab written replaces it.
    Veltraxon::String text;
    arp.getParameterByTag(PMidiArpeggiator::kTab1)->toString(text);
    EXPECT_EQ(std::string(text.text8()), "Off");
    EXPECT_TRUE(arp.isAutomatable(PMidiArpeggiator::kQuantize));
    EXPECT_TRUE(arp.isAutomatable(PMidiArpeggiator::kRange));
    Veltraxon::String name;
    EXPECT_TRUE(arp.getParameterName(PMidiArpeggiator::kLength, name));
    EXPECT_EQ(std::string(name.text8()), "Length");
    EXPECT_FALSE(arp.getParameterName(PMidiArpeggiator::kThreshold, name));
}

TEST(PMidiArpeggiator, PlaysTheDefaultPatternThenTurns)
{
    MidiArpeggiatorRig rig;
    hold(rig, {60, 64, 67});
    // The walk goes on across the border of the two slices. Entries 4, 2, 3, 1 over 60, 64, 67
    // give 60 + 12 = 72, then 64, 67, 60. For the next pass 60 becomes 72, and the same entries
    // over 64, 67, 72 give 64 + 12 = 76, then 67, 72, 64.
    rig.slice(0.0, 480.0);
    rig.slice(480.0, 960.0);
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{72, 64, 67, 60, 76, 67, 72, 64}))
        << "entry 4 wraps to the lowest an octave up; the downward turn raises 60 into 64, 67, 72";
    EXPECT_EQ(timesOf(rig), (std::vector<double>{0, 120, 240, 360, 480, 600, 720, 840}));
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        EXPECT_EQ(event->getLength(), 120.0);
}

TEST(PMidiArpeggiator, PatternsAndWalks)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32, int32>> settings; // tag, value, in order
        std::vector<uint8> held;
        std::vector<int32> heard;
    };
    using A = PMidiArpeggiator;
    // Writing 1 and then 0 to kUseClassic leaves kClassicWalk set, which RandomBySwitchOrByList
    // checks by flag; the two classic cases rely on it. In "order 1 2 normal" the order has two
    // entries, so 60, 64 is one whole pass and 64, 72 the next.
    const Case cases[] = {
        // Index 3 of two notes wraps to note 0 with +12.
        {"order 1 3 2", {{A::kTab1, 1}, {A::kTab1 + 1, 3}, {A::kTab1 + 2, 2}}, {60, 64}, {60, 72, 64}},
        // Normal mode goes upward: the lowest moves above the highest.
        {"order 1 2 normal", {{A::kTab1, 1}, {A::kTab1 + 1, 2}, {A::kMode, 0}}, {60, 64}, {60, 64, 64, 72}},
        // Up Only: the walk restarts an octave up; above the high note (72)
        // every note drops back below low + 11.
        {"classic up only",
         {{A::kUseClassic, 1}, {A::kUseClassic, 0}, {A::kMode, 2}},
         {60, 64, 67},
         {60, 64, 67, 72, 60, 64}},
        // Normal: above the high note the notes drop below the last - 13 and
        // the walk turns downward from the top.
        {"classic normal",
         {{A::kUseClassic, 1}, {A::kUseClassic, 0}, {A::kMode, 0}},
         {60, 64},
         {60, 64, 72, 60}},
        // An order step with a high part of 2 raises by a semitone: only tabs
        // write 0-8, so the half-tone steps come from stored patterns (below).
    };
    for (const Case& c : cases)
    {
        MidiArpeggiatorRig rig;
        for (auto [tag, value] : c.settings)
            setMidiArpeggiator(rig, tag, value);
        for (uint8 pitch : c.held)
            rig.play(timed(pitch, 0.0, 100000.0));
        // One tick less than the expected steps take. Four notes give an end of 479, which covers
        // the steps at 0, 120, 240 and 360 but not the one at 480.
        rig.slice(0.0, 120.0 * double(c.heard.size()) - 1.0);
        EXPECT_EQ(pitchesOf(rig), c.heard) << c.name;
    }
}

TEST(PMidiArpeggiator, ThresholdWaitsForTheThirdKey)
{
    MidiArpeggiatorRig rig;
    setMidiArpeggiator(rig, PMidiArpeggiator::kThreshold, 3);
    hold(rig, {60, 64});
    // This range would hold steps at 0, 120 and 240 if two keys were enough, so the silence is the
    // threshold's doing.
    rig.slice(0.0, 300.0);
    EXPECT_TRUE(pitchesOf(rig).empty()) << "two keys are below the threshold";
    rig.play(timed(67, 300.0, 100000.0));
    rig.slice(300.0, 600.0);
    // The grid is anchored at the key that reaches the threshold: 300, then 420 and 540. A grid
    // anchored at 0 would have put steps at 360 and 480.
    EXPECT_EQ(timesOf(rig), (std::vector<double>{300, 420, 540})) << "the third key starts at its own tick";
    EXPECT_EQ(pitchesOf(rig).front(), 72);
}

TEST(PMidiArpeggiator, ReleasedNotesEndTheArpeggio)
{
    MidiArpeggiatorRig rig;
    hold(rig, {60, 64, 67}, 0.0, 240.0);
    rig.slice(0.0, 960.0);
    // The step at 240 is made a tick ahead, before the ends (at 240) come
    // back as note-offs.
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{72, 64, 67}));
    EXPECT_EQ(rig.effect->getSlice().getHeldCount(), 0);
    // A note-off of a key that was never held costs no held one.
    MidiArpeggiatorRig other;
    setMidiArpeggiator(other, PMidiArpeggiator::kThreshold, 2);
    // If this note-off counted, the held count would go to -1 and the two keys would bring it to
    // 1, below the threshold of 2, and nothing would sound.
    other.play(MidiChannelTest::note(0x80, 50, 0, 0.0));
    hold(other, {60, 64}, 1.0);
    other.slice(0.0, 200.0);
    EXPECT_EQ(other.effect->getSlice().getHeldCount(), 2);
    EXPECT_FALSE(pitchesOf(other).empty());
}

TEST(PMidiArpeggiator, TabsRebuildTheOrder)
{
    MidiArpeggiatorRig rig;
    for (int32 i = 0; i < 5; ++i)
        setMidiArpeggiator(rig, PMidiArpeggiator::kTab1 + i, i + 1);
    EXPECT_EQ(rig.effect->getOrderLength(), 5);
    // A zero ends the order at its own place, so the length falls from 5 to 2 and not to 4. The
    // tabs behind it are cleared along with their entries.
    setMidiArpeggiator(rig, PMidiArpeggiator::kTab1 + 2, 0);
    EXPECT_EQ(rig.effect->getOrderLength(), 2);
    for (int32 i = 2; i < 12; ++i)
    {
        EXPECT_EQ(rig.effect->getParameterByTag(PMidiArpeggiator::kTab1 + i)->getValue(), 0) << i;
        EXPECT_EQ(rig.effect->getOrderEntry(i), 0) << i;
    }
    EXPECT_EQ(rig.effect->getOrderEntry(1), 2);
}

// Both ways select random mode and keep the list and the switches in step, but their side effects
// differ. The kMode5 switch clears kChordMode and kClassicWalk, while value 4 of the kMode list
// leaves both. Separate rigs keep the flags of one block out of the other.
TEST(PMidiArpeggiator, RandomBySwitchOrByList)
{
    using A = PMidiArpeggiator;
    {
        MidiArpeggiatorRig rig;
        setMidiArpeggiator(rig, A::kRecMode, 1);
        EXPECT_TRUE(rig.effect->getFlags() & A::kChordMode);
        setMidiArpeggiator(rig, A::kMode5, 1);
        EXPECT_EQ(rig.effect->getFlags() & (A::kChordMode | A::kClassicWalk), 0u)
            << "the switch clears 4 and 5";
        EXPECT_TRUE(rig.effect->getFlags() & A::kRandom);
        EXPECT_EQ(rig.effect->getFlags() & (A::kInvert | A::kUpOnly | A::kDownOnly), 0u);
        EXPECT_EQ(rig.effect->getParameterByTag(A::kMode)->getValue(), 4);
        EXPECT_EQ(rig.effect->getParameterByTag(A::kMode1 + 3)->getValue(), 0) << "the former switch is off";
    }
    {
        MidiArpeggiatorRig rig;
        setMidiArpeggiator(rig, A::kRecMode, 1);
        setMidiArpeggiator(rig, A::kUseClassic, 1);
        setMidiArpeggiator(rig, A::kUseClassic, 0);
        setMidiArpeggiator(rig, A::kMode, 4);
        EXPECT_EQ(rig.effect->getFlags() & (A::kChordMode | A::kClassicWalk), A::kChordMode | A::kClassicWalk)
            << "the list keeps them";
        EXPECT_EQ(rig.effect->getParameterByTag(A::kMode5)->getValue(), 1);
    }
}

TEST(PMidiArpeggiator, RandomDrawsFromTheSeedableSource)
{
    MidiArpeggiatorRig rig;
    setMidiArpeggiator(rig, PMidiArpeggiator::kMode, 4);
    FixedRandom random;
    // Range 12 over 60: two octaves to choose from; (octave, note) per step.
    for (int32 draw : {0, 2, 1, 1, 1, 0})
        random.push(draw);
    hold(rig, {60, 64, 67});
    rig.slice(0.0, 359.0);
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{67, 64, 72})) << "72 = 60 + 12 stays inside 60..72";
}

TEST(PMidiArpeggiator, ThruPlaysTheNoteAndTheArpeggio)
{
    MidiArpeggiatorRig rig;
    setMidiArpeggiator(rig, PMidiArpeggiator::kThru, 1);
    rig.play(timed(60, 0.0, 100000.0));
    // Read before any slice has run, so this note cannot be a step of the arpeggio.
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{60})) << "heard directly";
    rig.slice(0.0, 240.0);
    EXPECT_EQ(pitchesOf(rig).size(), 3u) << "and arpeggiated (two steps)";
    MidiArpeggiatorRig plain;
    plain.play(timed(60, 0.0, 100000.0));
    EXPECT_TRUE(pitchesOf(plain).empty()) << "without Thru the note is consumed";
    plain.play(MidiChannelTest::note(0xB0, 7, 100, 0.0));
    EXPECT_EQ(textsOf(*plain.capture), (std::vector<std::string>{"B0 07 64"})) << "other events pass";
}

TEST(PMidiArpeggiator, NotesOutsideTheLimitsAdvanceTheGridUnsent)
{
    MidiArpeggiatorRig rig;
    setMidiArpeggiator(rig, PMidiArpeggiator::kUpperLim, 70);
    hold(rig, {60, 64, 67});
    rig.slice(0.0, 959.0);
    // Without the limit the steps would be 72, 64, 67, 60, 76, 67, 72, 64. Those at 0, 480 and 720
    // exceed 70 and stay silent; no other note takes their place and the walk goes on as before.
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{64, 67, 60, 67, 64}));
    EXPECT_EQ(timesOf(rig), (std::vector<double>{120, 240, 360, 600, 840})) << "72 and 76 kept their steps";
}

TEST(PMidiArpeggiator, AtMost999StepsPerCall)
{
    MidiArpeggiatorRig rig;
    // Muted because the test reads the step clock and not the notes; the clock has to advance all
    // the same.
    setMidiArpeggiator(rig, PMidiArpeggiator::kMute, 1);
    setMidiArpeggiator(rig, PMidiArpeggiator::kQuantize, 0); // 40 ticks
    hold(rig, {60}, 0.0, 1.0e7);
    rig.slice(0.0, 1.0);
    ArpeggiatorEngine& engine = rig.effect->getSlice();
    EXPECT_EQ(engine.getNextStepTime(), 40.0);
    // A jump far ahead leaves a backlog of steps: one call makes 999.
    rig.effect->processSlice(100000.0, 100001.0, false);
    // 999 steps of 40 ticks lead from 40 to 40000, far short of 100001, so the cap ended the call
    // and not the range. The backlog is kept, and the next call carries on from there to 79960.
    EXPECT_EQ(engine.getNextStepTime(), 40.0 + 999.0 * 40.0);
    rig.effect->processSlice(100001.0, 100002.0, false);
    EXPECT_EQ(engine.getNextStepTime(), 40.0 + 1998.0 * 40.0);
}

TEST(PMidiArpeggiator, ChordTemplateMovesToTheLowestKey)
{
    MidiArpeggiatorRig rig;
    setMidiArpeggiator(rig, PMidiArpeggiator::kRecMode, 1);
    setMidiArpeggiator(rig, PMidiArpeggiator::kMode, 0);
    setMidiArpeggiator(rig, PMidiArpeggiator::kUseClassic, 1);
    // The order 1, 2, 3, 4 reads the chord from the bottom up. It shows that the notes are sorted
    // after folding: 53 sounds second although it comes from 79, the last note of the template.
    for (int32 i = 0; i < 4; ++i)
        setMidiArpeggiator(rig, PMidiArpeggiator::kTab1 + i, i + 1);
    hold(rig, {50}, 0.0, 100000.0);
    rig.slice(0.0, 479.0);
    // 64, 69, 74, 79 moved by 50 - 64 into 50..62 (Range 12 over 50).
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{50, 53, 55, 60})) << "79 - 14 = 65 folds to 53";
}

TEST(PMidiArpeggiator, LiveNotesPlayOnTheWakeUpClock)
{
    MidiArpeggiatorRig rig;
    PMidiEvent* key = live(0x90, 60, 90);
    key->setTime(0.0);
    rig.effect->getInputPort(0)->receive(key);
    // The test still holds its own reference after receive returns and gives it up here.
    key->releaseRef();
    EXPECT_TRUE(pitchesOf(rig).empty()) << "consumed";
    // The end at 241 lets the step at 240 in, which makes three steps. Over the single key 60 they
    // are 60 + 36, 60 + 12 and 60 + 24.
    rig.effect->processSlice(0.0, 241.0, true);
    // Flushes what the slice scheduled, over a range wide enough for the three steps, before the
    // capture is read.
    rig.effect->flushScheduled(0.0, 1.0e9);
    EXPECT_EQ(pitchesOf(rig), (std::vector<int32>{96, 72, 84}))
        << "one note: entries 4, 2, 3 wrap by octaves";
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        EXPECT_TRUE(event->getFlags() & PMidiEvent::kImmediate);
}

TEST(PMidiArpeggiator, RecordsKeepTheState)
{
    MidiArpeggiatorRig rig;
    using A = PMidiArpeggiator;
    setMidiArpeggiator(rig, A::kThreshold, 3);
    // The value is an index into the list of note lengths and not a number of ticks: 7 gives the
    // 240 ticks checked below.
    setMidiArpeggiator(rig, A::kQuantize, 7);
    setMidiArpeggiator(rig, A::kTab1, 2);
    setMidiArpeggiator(rig, A::kTab1 + 1, 1);
    setMidiArpeggiator(rig, A::kRecMode, 1);
    setMidiArpeggiator(rig, A::kMode, 1);
    setMidiArpeggiator(rig, A::kUpperLim, 99);
    expectBothFormsKeep(*rig.effect);

    FMemoryStream* stream = rig.effect->storePreset();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->getSize(), A::kRecordSize);
    stream->seek(0, 0);
    uint32 word = 0;
    EXPECT_TRUE(stream->readInt32u(word) && word == A::kRecordTag);
    EXPECT_TRUE(stream->readInt32u(word) && word == A::kRecordVersion);
    MidiArpeggiatorRig fresh;
    // The stream stands eight bytes in after the two words read above, so this also checks that
    // loadPreset finds the start of the record itself.
    EXPECT_TRUE(fresh.effect->loadPreset(stream));
    EXPECT_EQ(fresh.effect->getQuantizeTicks(), 240);
    EXPECT_EQ(fresh.effect->getOrderLength(), 2);
    EXPECT_EQ(fresh.effect->getFlags(), rig.effect->getFlags());
    EXPECT_EQ(storedText(*fresh.effect), storedText(*rig.effect));
    stream->releaseRef();
    EXPECT_FALSE(fresh.effect->loadPreset(nullptr));
}

// A record is recognised by its tag and the upper half of its version: 0x2001 passes with 0801 or
// FFFF below it, 0x2002 does not. A foreign record is no error. readRecord returns true, puts the
// stream back where the record began and leaves the effect as built.
TEST(PMidiArpeggiator, ForeignRecordsAreSteppedBack)
{
    struct Case
    {
        uint32 tag;
        uint32 version;
        bool ours;
    };
    const Case cases[] = {{0x61727067, 0x20010801, true},
                          {0x61727067, 0x2001FFFF, true},
                          {0x61727067, 0x20020801, false},
                          {0x12345678, 0x20010801, false}};
    for (const Case& c : cases)
    {
        MidiArpeggiatorRig source;
        // The value 5 differs from the 1 a new effect has, so the target shows whether the record
        // was applied.
        setMidiArpeggiator(source, PMidiArpeggiator::kThreshold, 5);
        FMemoryStream* stream = source.effect->storePreset();
        stream->seek(0, 0);
        stream->writeInt32u(c.tag);
        stream->writeInt32u(c.version);
        stream->seek(0, 0);
        MidiArpeggiatorRig target;
        EXPECT_TRUE(target.effect->readRecord(*stream));
        EXPECT_EQ(stream->tell(), c.ours ? PMidiArpeggiator::kRecordSize : 0) << std::hex << c.version;
        EXPECT_EQ(target.effect->getLiveThreshold(), c.ours ? 5 : 1);
        stream->releaseRef();
    }
    // A cut record changes nothing and fails.
    MidiArpeggiatorRig source;
    setMidiArpeggiator(source, PMidiArpeggiator::kThreshold, 5);
    FMemoryStream* stream = source.effect->storePreset();
    FMemoryStream cut(const_cast<void*>(stream->getData()), 100);
    MidiArpeggiatorRig target;
    // Unlike a foreign record, one that breaks off returns false. The threshold must still be 1,
    // so nothing read before the break may reach the effect.
    EXPECT_FALSE(target.effect->readRecord(cut));
    EXPECT_EQ(target.effect->getLiveThreshold(), 1);
    stream->releaseRef();
}
