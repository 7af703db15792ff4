/*
 * Exercises the chord recogniser on its own, then the context gate inside an EffectRig. Live keys
 * go in through the input port and are taken by a processSlice pass, while timed playback notes go
 * in with rig.play and come out of rig.slice; the gate keeps a separate note table for each path.
 * Output lands in the rig's capture, and reading it through heard also empties it, so an
 * expectation covers just what was sent since the previous read. Settings are made by parameter
 * tag before the notes they should affect.
 */
#include "midi/effects/gate/pmidicontextgate.h"

#include "../effecttesting.h"

#include "base/streams/fmemorystream.h"
#include "midi/effects/gate/chordrecognizer.h"
#include "storage/streams/fstreamcounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace EffectTesting;

namespace
{

using G = PMidiContextGate;
using MidiContextGateRig = EffectRig<PMidiContextGate>;

// The recogniser's answer for the notes, "" when none.
std::string chordOf(std::initializer_list<int32> notes, bool simple = false)
{
    // The recogniser takes velocities indexed by key, where 0 means not held; 100 stands for any
    // held key here.
    uint8 velocities[128] = {};
    for (int32 n : notes)
        velocities[n] = 100;
    ChordRecognizerState state;
    state.simpleOnly = simple ? 1 : 0;
    if (!ChordRecognizer::recognize(velocities, state)) return "";
    // A recognised name fills a fixed width of 15 characters, which is why expected names go
    // through padded.
    EXPECT_EQ(std::strlen(state.text), 15u);
    return state.text;
}

// Appending 15 spaces before cutting keeps substr in range for an empty name too: "C  maj7 " has 8
// characters and gets 7 spaces.
std::string padded(const std::string& name)
{
    return (name + std::string(15, ' ')).substr(0, 15);
}

// The tag must be one the gate knows, because the lookup gives null for others and the result is
// used unchecked.
void setMidiContextGate(MidiContextGateRig& rig, int32 tag, int32 value)
{
    rig.effect->getParameterByTag(tag)->setValue(value);
}

// Live input through the input port, then the wake-up pass that takes it.
void playLive(MidiContextGateRig& rig, uint8 status, uint8 key, uint8 velocity)
{
    // The input port alone produces no output to check; the pass below has a window wide enough to
    // take the event whatever its time.
    rig.play(live(status, key, velocity));
    rig.effect->processSlice(0.0, 1.0e9, true);
}

// Runs one pass per key, so the gate sees the chord grow note by note. A status other than 0x90
// sends velocity 0, which makes 0x80 a plain release.
void playChord(MidiContextGateRig& rig, std::initializer_list<int32> keys, uint8 status = 0x90)
{
    for (int32 key : keys)
        playLive(rig, status, uint8(key), status == 0x90 ? 100 : 0);
}

// What the capture heard since the last call (then forgotten).
std::vector<std::string> heard(MidiContextGateRig& rig, bool withTimes = false)
{
    // The texts are made before clearing, since clear releases the events they are read from.
    // Tests also call this just to drop output they don't care about.
    std::vector<std::string> texts = textsOf(*rig.capture, withTimes);
    clear(*rig.capture);
    return texts;
}

std::string display(MidiContextGateRig& rig)
{
    // The display parameter is read after this sync, which brings the text from the processing
    // side over to the parameter.
    rig.effect->syncOnGui();
    Veltraxon::String text;
    rig.effect->getParameterByTag(G::kChordDisplay)->toString(text);
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

// Counts over all channels. A gated note 0 would not show up, because 0 also marks an empty slot.
int32 gatedCount(const PGateNoteState& table)
{
    int32 count = 0;
    for (const auto& slots : table.slotNotes)
        for (int8 slot : slots)
            count += slot != 0;
    return count;
}

} // namespace

TEST(ChordRecognizer, NamesByShapeThenByTriad)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int32> notes;
        bool simple;
        std::string chord; // "" none
    };
    // The minor seventh and the first-rotation case hold the same pitch classes, D F A C. With C
    // on top (72) the name is D m 7, with C at the bottom (60) it is F 6, so the lowest key
    // matters.
    const Case cases[] = {
        {"major seventh", {60, 64, 67, 71}, false, "C  maj7 "},
        {"first inversion names its root", {64, 67, 72}, false, "C  Major "},
        {"minor seventh", {62, 65, 69, 72}, false, "D  m 7"},
        // Rotations come before shapes: C-D-F-A is a sixth of F first.
        {"the first rotation wins", {60, 62, 65, 69}, false, "F  6 "},
        {"dominant ninth", {55, 59, 62, 65, 69}, false, "G  7/9 "},
        {"plain minor", {57, 60, 64}, false, "A Minor"},
        {"triad and ninth", {60, 64, 67, 74}, false, "C  9 "},
        {"triad and ninth, simple", {60, 64, 67, 74}, true, ""},
        {"two extensions in their order", {60, 64, 67, 70, 74, 78}, false, "C  7/9/#11 "},
        {"minor triad and its minor second", {60, 61, 63, 67}, false, ""},
        {"two pitch classes", {60, 64, 72, 76}, false, ""},
        {"nothing held", {}, false, ""},
    };
    // A case without a chord expects a truly empty string, not 15 spaces, because chordOf returns
    // early when nothing is recognised.
    for (const Case& c : cases)
        EXPECT_EQ(chordOf(c.notes, c.simple), c.chord.empty() ? "" : padded(c.chord)) << c.name;
}

TEST(PMidiContextGate, ChordOpensOnTheFourthNoteAndLatches)
{
    MidiContextGateRig rig;
    playChord(rig, {60, 64, 67});
    EXPECT_TRUE(heard(rig).empty()) << "three notes are no context of four";
    playLive(rig, 0x90, 71, 90);
    // The fourth key releases the whole chord at once, lowest first, and each note keeps the
    // velocity it was played with: 5A is the 90 of the last key, 64 the 100 of the others.
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"90 3C 64", "90 40 64", "90 43 64", "90 47 5A"}));
    EXPECT_EQ(display(rig), padded("C  maj7 "));
    playChord(rig, {60, 64, 67, 71}, 0x80);
    EXPECT_TRUE(heard(rig).empty()) << "released keys leave the chord sounding";

    // The gate time: more than 6 s of play position after the last note.
    rig.effect->checkGateTime(rig.effect->getLastInputTime() + 6.0);
    // Exactly 6.0 after the last input is still inside the gate time; the limit has to be
    // exceeded.
    EXPECT_TRUE(heard(rig).empty());
    rig.effect->checkGateTime(rig.effect->getLastInputTime() + 6.01);
    // The gate makes these note-offs itself, with velocity 78, not the 0 that the released keys
    // carried.
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 3C 78", "80 40 78", "80 43 78", "80 47 78"}));
    EXPECT_EQ(gatedCount(rig.effect->getLiveTable()), 0);
}

TEST(PMidiContextGate, ChangingChordsKeepsOrRestrikesTheCommonNote)
{
    {
        MidiContextGateRig rig;
        playChord(rig, {60, 64, 67, 71});
        // Key 60 is left out of the releases, so it counts as the first of the four notes of the
        // next chord.
        playChord(rig, {64, 67, 71}, 0x80);
        heard(rig);
        playChord(rig, {62, 65, 69});
        // C, D, F and A are now held and make a new chord. Just the three notes that left it end,
        // and just the three new ones start; the ends come first.
        EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 40 78", "80 43 78", "80 47 78", "90 3E 64",
                                                        "90 41 64", "90 45 64"}))
            << "C held: it sounds on untouched";
    }
    {
        MidiContextGateRig rig;
        playChord(rig, {60, 64, 67, 71});
        playChord(rig, {60, 64, 67, 71}, 0x80);
        heard(rig);
        // The same new chord as above, but with C struck afresh instead of held.
        playChord(rig, {60, 62, 65, 69});
        EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 3C 78", "80 40 78", "80 43 78", "80 47 78",
                                                        "90 3C 64", "90 3E 64", "90 41 64", "90 45 64"}))
            << "all released in between: C ends and starts again";
    }
}

TEST(PMidiContextGate, WhatOpensTheGate)
{
    // An empty shown means that the display is not compared, not that it must be empty.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32, int32>> settings;
        std::initializer_list<int32> keys;
        int32 noteOns;
        std::string shown;
    };
    // Keys are played in the order listed, so in the first case the ninth (62) is the fourth key
    // and the one that opens the gate. The voice cases switch chord mode off explicitly, and their
    // display lists note names: 36 and 72 read "C1 C4 ".
    const Case cases[] = {
        {"normal: a triad and its ninth", {}, {60, 64, 67, 62}, 4, padded("C  9 ")},
        {"simple: no exact shape", {{G::kChordMode, 1}}, {60, 64, 67, 62}, 0, ""},
        {"minor triad and minor second", {}, {60, 63, 67, 61}, 0, ""},
        {"two pitch classes", {{G::kMinimumPolyPhony, 2}}, {60, 64, 72, 76}, 0, ""},
        {"fewer notes than the minimum", {{G::kMinimumPolyPhony, 5}}, {60, 64, 67, 71}, 0, ""},
        // Voice mode without chord mode: held notes open it, its key range
        // (both ends included) decides which count.
        {"voices in range",
         {{G::kPolyTriggerModeVoice, 1}, {G::kPolyTriggerModeChord, 0}, {G::kMinimumPolyPhony, 2}},
         {36, 72},
         2,
         "C1 C4 "},
        {"a voice outside the range",
         {{G::kPolyTriggerModeVoice, 1}, {G::kPolyTriggerModeChord, 0}, {G::kMinimumPolyPhony, 2}},
         {35, 73},
         0,
         ""},
        // Note 0 matches an empty slot: it counts as gated and gets no note-on.
        {"note 0 in voice mode",
         {{G::kPolyTriggerModeVoice, 1},
          {G::kPolyTriggerModeChord, 0},
          {G::kMinimumPolyPhony, 1},
          {G::kKeyRangeLeftPoly, 0}},
         {0},
         0,
         ""},
    };
    for (const Case& c : cases)
    {
        // A fresh rig per case keeps latched notes and settings from leaking into the next one.
        MidiContextGateRig rig;
        for (auto [tag, value] : c.settings)
            setMidiContextGate(rig, tag, value);
        playChord(rig, c.keys);
        int32 ons = 0;
        // rfind with position 0 matches at the start of the text only, so a 90 in a data byte
        // doesn't count as a note-on.
        for (const std::string& text : heard(rig))
            ons += text.rfind("90", 0) == 0;
        EXPECT_EQ(ons, c.noteOns) << c.name;
        if (!c.shown.empty())
        {
            EXPECT_EQ(display(rig), c.shown) << c.name;
        }
    }
}

TEST(PMidiContextGate, MonoRangeVelocityAndRestrike)
{
    MidiContextGateRig rig;
    setMidiContextGate(rig, G::kGlobalModeMono, 1);
    EXPECT_EQ(rig.effect->getParameterByTag(G::kGlobalModePoly)->getValue(), 0)
        << "the modes exclude each other";
    // 48 is the right end of the mono range and is excluded, unlike the voice range above, where
    // both ends count.
    playLive(rig, 0x90, 48, 100);
    EXPECT_TRUE(heard(rig).empty()) << "the mono range leaves out its right key";
    // The minimum velocity is 5 unless set, so 4 is the highest value that is refused.
    playLive(rig, 0x90, 40, 4);
    EXPECT_TRUE(heard(rig).empty()) << "below the minimum velocity";
    playLive(rig, 0x90, 36, 100);
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"90 24 64"}));
    playLive(rig, 0x80, 36, 0);
    EXPECT_TRUE(heard(rig).empty()) << "the note stays gated";
    // In mono mode a key works as a toggle: the first strike gates the note, its release does
    // nothing, and the second strike ends it.
    playLive(rig, 0x90, 36, 100);
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 24 78"}))
        << "striking it again lets it go, nothing new";
    EXPECT_EQ(gatedCount(rig.effect->getLiveTable()), 0);
}

TEST(PMidiContextGate, MoreThanTwelveNotesSoundOnlyTheTwelveItCanEnd)
{
    MidiContextGateRig rig;
    setMidiContextGate(rig, G::kMinimumPolyPhony, 1);
    // Fourteen keys, 60 to 73, two more than the gate has room for; a minimum of 1 lets it react
    // from the first one.
    for (int32 key = 60; key < 74; ++key)
        playLive(rig, 0x90, uint8(key), 100);
    // Replays the output into the set of notes still sounding. A multiset keeps a note sent twice
    // as two entries, so each would need its own end.
    std::multiset<int32> sounding;
    for (const std::string& text : heard(rig))
    {
        // The key is the second byte of the text, in hex: "90 3C 64" gives 3C, which is 60.
        const int32 key = std::stoi(text.substr(3, 2), nullptr, 16);
        if (text.rfind("90", 0) == 0)
            sounding.insert(key);
        else
            sounding.erase(sounding.find(key));
    }
    EXPECT_LE(sounding.size(), 12u);
    // Twelve keys from 60 up end at 71, so 72 and 73 must not be left sounding.
    EXPECT_EQ(*sounding.rbegin(), 71) << "the twelve lowest";
    // A position far past the gate time makes the gate end what it still holds.
    rig.effect->checkGateTime(1.0e6);
    for (const std::string& text : heard(rig))
    {
        ASSERT_EQ(text.substr(0, 2), "80");
        const auto at = sounding.find(std::stoi(text.substr(3, 2), nullptr, 16));
        // Checked before the erase, since erasing the end iterator is undefined.
        ASSERT_NE(at, sounding.end()) << text << " ends a note that was never sent";
        sounding.erase(at);
    }
    EXPECT_TRUE(sounding.empty()) << "every note sent also ends";
}

TEST(PMidiContextGate, LearnedResetEventFlushesOnAnyChannel)
{
    MidiContextGateRig rig;
    setMidiContextGate(rig, G::kLearnMode, 1);
    // A note-off arrives first on purpose: the learned text below is that of the note-on after it.
    playLive(rig, 0x80, 0x3C, 0);
    playLive(rig, 0x90, 0x3C, 0x64);
    EXPECT_TRUE(heard(rig).empty()) << "the learned event is swallowed";
    rig.effect->syncOnGui();
    Veltraxon::String shown;
    rig.effect->getParameterByTag(G::kResetNoteString)->toString(shown);
    EXPECT_TRUE(shown == u"90 3C 64");
    setMidiContextGate(rig, G::kLearnMode, 0);
    // The chord avoids key 60, which would now act as the reset event.
    playChord(rig, {62, 65, 69, 72});
    // Released, so that nothing held opens the chord again.
    playChord(rig, {62, 65, 69, 72}, 0x80);
    heard(rig);
    // Channel 3 and velocity 10 hex differ from the learned 90 3C 64, yet the reset fires: the key
    // is what has to match. The ends still go out on channel 0, where the chord sounds.
    playLive(rig, 0x93, 0x3C, 0x10);
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 3E 78", "80 41 78", "80 45 78", "80 48 78"}));
}

TEST(PMidiContextGate, InactivePassesEverythingActiveOnlyWhatItMakes)
{
    MidiContextGateRig rig;
    playLive(rig, 0xB0, 7, 100);
    playLive(rig, 0xE0, 0, 64);
    EXPECT_TRUE(heard(rig).empty()) << "active: controllers and others are swallowed";
    // The tag's offset of 1 is the rig's insert slot, and the value 0.0 switches that insert off.
    PParamEvent* off = new PParamEvent(0, PMidiEffectBase::kInsertOnTag + 1, -1.0, 0.0f);
    rig.effect->applyParameterEvent(off);
    off->releaseRef();
    ASSERT_TRUE(rig.effect->isBypassedNow());
    playLive(rig, 0xB0, 7, 100);
    playLive(rig, 0x90, 60, 100);
    // Once bypassed, a single note passes at once with no chord needed, and the controller comes
    // through unchanged.
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"B0 07 64", "90 3C 64"}));
}

TEST(PMidiContextGate, PanicEndsEverythingAndSilencesEveryChannel)
{
    MidiContextGateRig rig;
    playChord(rig, {60, 64, 67, 71});
    // Playback uses channel 1 and the live chord channel 0, so the status byte of a note-off tells
    // which table it came from. The notes run from 10 to 970, well past both slices, so their own
    // ends can't cause the offs expected below.
    for (int32 key : {48, 52, 55, 59})
    {
        PMidiEvent* played = MidiChannelTest::note(0x91, uint8(key), 80, 10.0);
        played->setLength(960.0);
        rig.play(played);
    }
    rig.slice(0.0, 240.0);
    // Drops the note-ons of both chords, leaving just what the panic causes.
    heard(rig);
    setMidiContextGate(rig, G::kPanic, 1);
    // The panic takes effect in processing, so both paths get a pass before the output is read.
    rig.slice(240.0, 480.0);
    rig.effect->processSlice(0.0, 1.0e9, true);
    std::vector<std::string> expected{"81 30 78", "81 34 78", "81 37 78", "81 3B 78"};
    // Controller 7B with value 0 is MIDI's All Notes Off; the channel sits in the low half of the
    // status byte, so channel 9 gives B9 7B 00.
    for (int32 channel = 0; channel < 16; ++channel)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%02X 7B 00", 0xB0 + channel);
        expected.push_back(text);
    }
    EXPECT_EQ(heard(rig), expected) << "the playback chord ends; the live one is forgotten";
    for (const PGateNoteState* table : {&rig.effect->getLiveTable(), &rig.effect->getPlaybackTable()})
    {
        EXPECT_EQ(gatedCount(*table), 0);
        // The held counts must fall to 0 as well, or keys from before the panic would still count
        // towards the minimum.
        for (int8 count : table->heldCount)
            EXPECT_EQ(count, 0);
    }
}

TEST(PMidiContextGate, ResetMidiEndsThePlaybackNotesAndForgetsTheLiveOnes)
{
    MidiContextGateRig rig;
    playChord(rig, {60, 64, 67, 71});
    for (int32 key : {48, 52, 55, 59})
    {
        PMidiEvent* played = MidiChannelTest::note(0x90, uint8(key), 80, 10.0);
        played->setLength(960.0);
        rig.play(played);
    }
    rig.slice(0.0, 240.0);
    heard(rig);
    // Unlike the panic, this message adds no controllers: the four playback note-offs are the
    // entire output.
    FMessage message("Reset MIDI");
    rig.effect->notify(message);
    rig.slice(240.0, 480.0);
    rig.effect->processSlice(0.0, 1.0e9, true);
    EXPECT_EQ(heard(rig), (std::vector<std::string>{"80 30 78", "80 34 78", "80 37 78", "80 3B 78"}));
    EXPECT_EQ(gatedCount(rig.effect->getLiveTable()), 0);
    EXPECT_EQ(gatedCount(rig.effect->getPlaybackTable()), 0);
    // This slice contains 970, where the played notes would have ended, so a leftover end would
    // show here.
    rig.slice(480.0, 1440.0);
    EXPECT_TRUE(heard(rig).empty()) << "the forgotten notes' ends make nothing";
}

TEST(PMidiContextGate, PlaybackNotesEndAtTheirEndsAcrossSlices)
{
    // Plays the same two notes through slices bounded by neighbouring cuts; three cuts make two
    // slices. Texts carry times, so a shifted event fails as well as a missing one.
    auto run = [](std::vector<double> cuts)
    {
        MidiContextGateRig rig;
        setMidiContextGate(rig, G::kPolyTriggerModeVoice, 1);
        setMidiContextGate(rig, G::kPolyTriggerModeChord, 0);
        setMidiContextGate(rig, G::kMinimumPolyPhony, 1);
        // Key 60 lasts from 0 to 300 and key 64 from 100 to 400, so 64 is still held when 60 ends.
        for (auto [key, at] : {std::pair{60, 0.0}, std::pair{64, 100.0}})
        {
            PMidiEvent* played = MidiChannelTest::note(0x90, uint8(key), 100, at);
            played->setLength(300.0);
            rig.play(played);
        }
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            rig.slice(cuts[i], cuts[i + 1]);
        return heard(rig, true);
    };
    const std::vector<std::string> whole = run({0.0, 960.0});
    // The last note stays latched (the gate time ends it).
    EXPECT_EQ(whole, (std::vector<std::string>{"90 3C 64@0", "90 40 64@100", "80 3C 78@300"}))
        << "voice mode: a note ends at its end while another holds the gate open";
    // The cuts put the end at 300 just before a boundary (301) and the end at 400 in a later
    // slice; neither may change the output or its times.
    EXPECT_EQ(run({0.0, 150.0, 301.0, 350.0, 960.0}), whole) << "slices split between the ends";
}

TEST(PMidiContextGate, StoredStateAndLookups)
{
    MidiContextGateRig rig;
    setMidiContextGate(rig, G::kMinimumPolyPhony, 3);
    setMidiContextGate(rig, G::kChordMode, 1);
    setMidiContextGate(rig, G::kKeyRangeLeftMono, 40);
    setMidiContextGate(rig, G::kMonoChannel, 9);
    // The gate time holds a fraction, so it is set through its float type; setValue takes an
    // integer.
    static_cast<UFloatValue*>(rig.effect->getParameterByTag(G::kGateTime))->setFloat(2.5f);
    rig.effect->getTransposeMono().setValue(-7);
    rig.effect->getVelocityShiftMono().setValue(12);
    setMidiContextGate(rig, G::kLearnMode, 1);
    playLive(rig, 0x92, 0x3C, 0x64);
    setMidiContextGate(rig, G::kLearnMode, 0);
    expectBothFormsKeep(*rig.effect);

    // Missing keys keep what is there; stored numbers are clamped.
    auto* partial = new FAttributes;
    // 99 is above the allowed range and comes back as 7. The minimum velocity has no key here, so
    // its 30 must survive the restore.
    partial->setInt("MinPoly", 99);
    auto* other = new G;
    other->getParameterByTag(G::kMinimumVelocity)->setValue(30);
    other->restoreAttributes(*partial);
    partial->releaseRef();
    EXPECT_EQ(other->getParameterByTag(G::kMinimumPolyPhony)->getValue(), 7);
    EXPECT_EQ(other->getParameterByTag(G::kMinimumVelocity)->getValue(), 30);

    // Presets: the fields without the base, from memory streams only.
    FMemoryStream* preset = rig.effect->storePreset();
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(other->loadPreset(preset));
    EXPECT_EQ(other->getParameterByTag(G::kMonoChannel)->getValue(), 9);
    // The preset carries this field too, so the 30 set above gives way to the 5 of the rig's gate.
    EXPECT_EQ(other->getParameterByTag(G::kMinimumVelocity)->getValue(), 5);
    EXPECT_EQ(other->getTransposeMono().getValue(), -7);
    preset->releaseRef();
    EXPECT_FALSE(other->loadPreset(nullptr));
    // Another kind of stream, even one holding the fields, changes nothing.
    FStreamCounter counter;
    rig.effect->writeFields(counter);
    // Set to 3, away from the 9 in the stream, so that a load that wrongly went through would
    // show.
    other->getParameterByTag(G::kMonoChannel)->setValue(3);
    EXPECT_FALSE(other->loadPreset(&counter));
    EXPECT_EQ(other->getParameterByTag(G::kMonoChannel)->getValue(), 3);
    other->releaseRef();

    // Lookups: tags 0x2000-0x2014, names exact ("kKeyRangeLeftMono" keeps its k).
    EXPECT_EQ(rig.effect->getParameterByTag(0x1FFF), nullptr);
    EXPECT_EQ(rig.effect->getParameterByTag(0x2015), nullptr);
    EXPECT_NE(rig.effect->getParameterByTag(G::kReset), nullptr);
    auto byName = [&](const char8* name) { return rig.effect->findValueByPath(name); };
    EXPECT_EQ(byName("kKeyRangeLeftMono"), rig.effect->getParameterByTag(G::kKeyRangeLeftMono));
    EXPECT_EQ(byName("keyRangeLeftMono"), nullptr);
    EXPECT_EQ(byName("KeyRangeRightMono"), nullptr);
    EXPECT_EQ(byName("transposeMono"), nullptr);
    Veltraxon::String lane;
    // The panic switch is a parameter with a tag but offers no name here, so the call reports
    // false.
    EXPECT_FALSE(rig.effect->getParameterName(G::kPanic, lane));
}
