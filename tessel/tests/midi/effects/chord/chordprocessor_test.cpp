/*
 * Stores chords in the effect's table, plays keys and compares the notes sent in their place. An
 * entry belongs to a key and one of eight variations: the chord mode decides which key's chord is
 * used and whether it is moved, the switch mode picks the variation. What a key sent is remembered
 * apart from the table, so its release stays right when the table or the mode changes meanwhile.
 * Learning is the exception to separate rigs, because its state is shared between the effects.
 */
#include "midi/effects/chord/chordprocessor.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

namespace
{

using ChordProcessorRig = EffectRig<ChordProcessor>;
using C = ChordProcessor;

// Notes are added to what the entry already holds; nothing is cleared first.
void store(ChordProcessor& effect, int32 key, int32 variation, std::initializer_list<int32> notes)
{
    for (int32 n : notes)
        effect.chordAt(C::entryOf(key, variation)).set(n);
}

void setChordProcessor(ChordProcessorRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

// The result covers this event alone, so note-ons sent by an earlier call do not reappear when the
// release is checked.
std::vector<std::string> playLive(ChordProcessorRig& rig, uint8 status, uint8 pitch, uint8 velocity)
{
    clear(*rig.capture);
    rig.play(live(status, pitch, velocity));
    return textsOf(*rig.capture);
}

} // namespace

TEST(ChordProcessor, ChordModesPickAndMoveTheChord)
{
    struct Case
    {
        const char* name;
        int32 chordMode;
        std::vector<std::pair<int32, std::vector<int32>>> stored; // key, notes (variation 0)
        uint8 played;
        std::vector<std::string> heard;
    };
    // The two moving modes shift the chord until its lowest note lands on the played key. Global
    // transpose uses key 60's chord: played at 62, 60 64 67 become 62 66 69. One octave looks up
    // the key of the same pitch class, so 48 takes the chord of 60 and moves it down by 12. Played
    // at 125, the upper notes would be 129 and 132 and are left out.
    const Case cases[] = {
        {"global transpose",
         C::kGlobalTranspose,
         {{60, {60, 64, 67}}},
         62,
         {"90 3E 50", "90 42 50", "90 45 50"}},
        {"one octave down", C::kOneOctave, {{60, {60, 64, 67}}}, 48, {"90 30 50", "90 34 50", "90 37 50"}},
        {"one octave, class 2",
         C::kOneOctave,
         {{62, {62, 65, 69}}},
         50,
         {"90 32 50", "90 35 50", "90 39 50"}},
        {"all notes own key", C::kAllNotes, {{60, {61, 63}}, {62, {70}}}, 62, {"90 46 50"}},
        {"127 never plays", C::kAllNotes, {{60, {60, 127}}}, 60, {"90 3C 50"}},
        {"outside the notes dropped", C::kGlobalTranspose, {{60, {60, 64, 67}}}, 125, {"90 7D 50"}},
        {"no chord: nothing", C::kAllNotes, {{61, {60}}}, 60, {}},
    };
    for (const Case& c : cases)
    {
        ChordProcessorRig rig;
        // Without switching, variation 0 is used, and with thru off the played key itself is not
        // sent. What is heard is the chord alone.
        setChordProcessor(rig, C::kSwitchMode, C::kNoSwitch);
        setChordProcessor(rig, C::kThruMode, 0);
        setChordProcessor(rig, C::kChordMode, c.chordMode);
        for (const auto& [key, notes] : c.stored)
            for (int32 n : notes)
                rig.effect->chordAt(C::entryOf(key, 0)).set(n);
        EXPECT_EQ(playLive(rig, 0x90, c.played, 80), c.heard) << c.name;
    }
}

TEST(ChordProcessor, TimedNotesKeepVelocityLengthAndTime)
{
    ChordProcessorRig rig;
    setChordProcessor(rig, C::kSwitchMode, C::kNoSwitch);
    store(*rig.effect, 60, 0, {60, 64, 67});
    PMidiEvent* played = MidiChannelTest::note(0x90, 62, 70, 100.0);
    played->setLength(240.0);
    rig.play(played);
    rig.slice(0.0, 480.0);
    // The pitch 62 (hex 3E) appears twice, once as the played note and once as the chord's lowest
    // note.
    EXPECT_EQ(textsOf(*rig.capture, true),
              (std::vector<std::string>{"90 3E 46@100", "90 3E 46@100", "90 42 46@100", "90 45 46@100"}))
        << "thru (the default) plays the note with its chord";
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    for (PMidiEvent* event : rig.capture->events)
        EXPECT_EQ(event->getLength(), 240.0);
}

TEST(ChordProcessor, VelocitySwitchPicksTheVariation)
{
    struct Case
    {
        int32 velocity;
        float slope;
        int32 limiter;
        int32 variation;
    };
    const Case cases[] = {{64, 0.5f, 8, 4}, {127, 0.5f, 8, 7}, {0, 0.5f, 8, 0},
                          {1, 0.5f, 8, 0},  {127, 1.0f, 8, 7}, {127, 0.0f, 8, 7},
                          {64, 1.0f, 8, 2}, {64, 0.0f, 8, 5},  {127, 0.5f, 1, 0}};
    // Velocity 64 falls on variation 4 at slope 0.5; a slope of 1.0 lowers it to 2, a slope of 0
    // raises it to 5. Velocity 127 reaches 7 at all three slopes. A limiter of 1 leaves just
    // variation 0.
    for (const Case& c : cases)
        EXPECT_EQ(C::velocityVariation(c.velocity, c.slope, c.limiter), c.variation)
            << c.velocity << " slope " << c.slope;

    ChordProcessorRig rig;
    setChordProcessor(rig, C::kSwitchMode, C::kVelocitySwitch);
    setChordProcessor(rig, C::kThruMode, 0);
    setChordProcessor(rig, C::kChordMode, C::kAllNotes);
    store(*rig.effect, 60, 0, {60});
    store(*rig.effect, 60, 4, {64});
    EXPECT_EQ(playLive(rig, 0x90, 60, 64), (std::vector<std::string>{"90 40 40"})) << "variation 4";
    EXPECT_EQ(playLive(rig, 0x90, 60, 127), (std::vector<std::string>{"90 3C 7F"}))
        << "variation 7 is empty: variation 0";
}

TEST(ChordProcessor, NoteOffsReleaseWhatTheirNoteOnSent)
{
    ChordProcessorRig rig;
    setChordProcessor(rig, C::kSwitchMode, C::kVelocitySwitch);
    setChordProcessor(rig, C::kThruMode, 0);
    setChordProcessor(rig, C::kChordMode, C::kAllNotes);
    store(*rig.effect, 60, 7, {60, 63});
    store(*rig.effect, 60, 0, {70});
    EXPECT_EQ(playLive(rig, 0x90, 60, 127), (std::vector<std::string>{"90 3C 7F", "90 3F 7F"}));
    // The table and the mode change while the key is down.
    rig.effect->chordAt(C::entryOf(60, 7)).clearAll();
    setChordProcessor(rig, C::kChordMode, C::kGlobalTranspose);
    // Looking the chord up again would find variation 7 empty and the mode changed. The release
    // therefore has to come from the notes recorded at the note-on, and that record is used up by
    // it.
    EXPECT_EQ(playLive(rig, 0x80, 60, 0), (std::vector<std::string>{"80 3C 00", "80 3F 00"}))
        << "exactly the notes sent";
    EXPECT_TRUE(playLive(rig, 0x80, 60, 0).empty()) << "a second note-off ends nothing more";
    // Velocity 1 selects variation 0. Its single note 70 is the lowest of the chord and so lands
    // on the played key, 61 (hex 3D), not on 71.
    EXPECT_EQ(playLive(rig, 0x90, 61, 1), (std::vector<std::string>{"90 3D 01"}))
        << "variation 0 of key 60 (70) moved to 61";
}

TEST(ChordProcessor, NoteRangeSwitchUsesTheIntervalOfTwoKeys)
{
    ChordProcessorRig rig;
    setChordProcessor(rig, C::kThruMode, 0);
    setChordProcessor(rig, C::kChordMode, C::kAllNotes);
    store(*rig.effect, 60, 1, {72});
    // 64 - 60 - 1 = 3.
    store(*rig.effect, 60, 3, {76, 79});
    // Timed: the held keys follow the notes' ends.
    auto play = [&rig](uint8 pitch, double at, double length)
    {
        PMidiEvent* event = MidiChannelTest::note(0x90, pitch, 90, at);
        event->setLength(length);
        rig.play(event);
    };
    // Key 60 outlasts the slice and stays the lower key throughout. Key 62 ends at 110, before 64
    // arrives, so the second interval is measured from 60 to 64. The variation is the interval
    // less one: 62 gives 1, 64 gives 3.
    play(60, 0.0, 1000.0);
    play(62, 10.0, 100.0);
    play(64, 200.0, 100.0);
    rig.slice(0.0, 480.0);
    EXPECT_EQ(textsOf(*rig.capture, true),
              (std::vector<std::string>{"90 48 5A@10", "90 48 00@199.9", "90 4C 5A@200", "90 4F 5A@200"}))
        << "60 alone: nothing; 60 + 62: variation 1; 60 + 64 releases it first, then variation 3";
}

TEST(ChordProcessor, ResetEndsSoundingNotesAndEmptiesTheTable)
{
    ChordProcessorRig rig;
    setChordProcessor(rig, C::kSwitchMode, C::kNoSwitch);
    setChordProcessor(rig, C::kThruMode, 0);
    store(*rig.effect, 60, 0, {60, 67});
    EXPECT_EQ(playLive(rig, 0x90, 60, 100).size(), 2u);
    clear(*rig.capture);
    // The reset ends the sounding notes as well as emptying the table, so the key release that
    // follows has nothing left to end.
    setChordProcessor(rig, C::kResetButton, 1);
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"80 3C 00", "80 43 00"}));
    EXPECT_TRUE(rig.effect->chordAt(C::entryOf(60, 0)).isEmpty());
    EXPECT_TRUE(playLive(rig, 0x80, 60, 0).empty()) << "ended once";
}

TEST(ChordProcessor, ValueUpdatesFillEmptyVariations)
{
    ChordProcessorRig rig;
    store(*rig.effect, 40, 2, {41});
    store(*rig.effect, 40, 5, {45});
    // Setting a parameter triggers the fill. An empty variation takes over the nearest filled one
    // below it: 3 and 4 copy 2, while 6 and 7 copy 5 even though the limiter is 6. Variations 0
    // and 1 have nothing below them and stay empty.
    setChordProcessor(rig, C::kVariationLimiter, 6);
    for (int32 v : {0, 1})
        EXPECT_TRUE(rig.effect->chordAt(C::entryOf(40, v)).isEmpty()) << v;
    for (int32 v : {2, 3, 4})
        EXPECT_TRUE(rig.effect->chordAt(C::entryOf(40, v)).test(41)) << v;
    for (int32 v : {5, 6, 7})
        EXPECT_TRUE(rig.effect->chordAt(C::entryOf(40, v)).test(45)) << v;
}

TEST(ChordProcessor, LearnersShareOneLearnState)
{
    ChordProcessorRig a;
    ChordProcessorRig b;
    for (ChordProcessorRig* rig : {&a, &b})
    {
        setChordProcessor(*rig, C::kLearnMode, 1);
        // A lone key names the trigger.
        playLive(*rig, 0x90, 30, 100);
        playLive(*rig, 0x80, 30, 0);
    }
    EXPECT_EQ(C::sharedLearn().triggerKey.load(), 30);
    // Two keys held on two different effects count as one gesture. The chord is stored when the
    // last key goes up, into the effect that receives that release.
    playLive(a, 0x90, 60, 100);
    playLive(b, 0x90, 64, 100);
    EXPECT_EQ(C::sharedLearn().keysDown.load(), 2);
    playLive(a, 0x80, 60, 0);
    EXPECT_TRUE(a.effect->chordAt(C::entryOf(30, 0)).isEmpty()) << "b's key is still down";
    EXPECT_EQ(playLive(b, 0x80, 64, 0), (std::vector<std::string>{"80 40 00"}))
        << "learning passes events on";
    // The count must return to 0: it outlives the single effect, and a key left over would keep
    // the next gesture from ending.
    EXPECT_EQ(C::sharedLearn().keysDown.load(), 0);
    EXPECT_TRUE(b.effect->chordAt(C::entryOf(30, 0)).test(64)) << "the whole gesture ended: b's chord";
}

TEST(ChordProcessor, RecordsKeepTheState)
{
    ChordProcessorRig rig;
    store(*rig.effect, 60, 0, {60, 64, 67});
    // These notes sit at the edges of the note set: the lowest, both sides of a 32-bit boundary,
    // and 126, the highest that can sound. Key 127 with variation 7 is the last entry of the
    // table.
    store(*rig.effect, 127, 7, {0, 31, 32, 126});
    setChordProcessor(rig, C::kChordMode, C::kOneOctave);
    setChordProcessor(rig, C::kThruMode, 0);
    setChordProcessor(rig, C::kVariationLimiter, 5);
    expectBothFormsKeep(*rig.effect);
    FMemoryStream* stream = rig.effect->storePreset();
    ASSERT_NE(stream, nullptr);
    // The 1024 entries are 128 keys with 8 variations, at 20 bytes each, followed by five values
    // of four bytes.
    EXPECT_EQ(stream->getSize(), 1024 * 20 + 5 * 4);
    ChordProcessorRig fresh;
    EXPECT_TRUE(fresh.effect->loadPreset(stream));
    EXPECT_TRUE(fresh.effect->chordAt(C::entryOf(127, 7)).test(126));
    EXPECT_EQ(storedText(*fresh.effect), storedText(*rig.effect));
    // The first 400 bytes hold 20 entries, far less than a record, so reading must report failure.
    // This stream is built on the data of the first one, which is released only after its last
    // use.
    FMemoryStream cut(const_cast<void*>(stream->getData()), 400);
    ChordProcessorRig untouched;
    EXPECT_FALSE(untouched.effect->readRecord(cut));
    EXPECT_TRUE(untouched.effect->chordAt(C::entryOf(60, 0)).isEmpty());
    stream->releaseRef();
    EXPECT_FALSE(fresh.effect->loadPreset(nullptr));
}
