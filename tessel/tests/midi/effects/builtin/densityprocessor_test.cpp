/*
 * Checks how the density setting thins out or thickens a stream of notes, with the random draws
 * fixed beforehand so that each outcome can be worked out. Below 100 one draw decides whether a
 * note passes; above 100 a first draw settles how many rounds follow, and each round picks a note
 * number from those played recently. Events go straight into sendEvent(), and the draws must be
 * pushed before the event that uses them.
 */
#include "midi/effects/builtin/densityprocessor.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

#include <set>

using namespace EffectTesting;

namespace
{

// Takes over the caller's reference to the event. The capture is emptied first, so the result
// holds only what this one event brought out.
std::vector<std::string> through(EffectRig<DensityProcessor>& rig, PMidiEvent* event)
{
    clear(*rig.capture);
    rig.effect->sendEvent(event);
    event->releaseRef();
    return textsOf(*rig.capture);
}

} // namespace

TEST(DensityProcessor, BelowAHundredEachNotePassesByItsDraw)
{
    struct Case
    {
        int32 density;
        int32 draw;
        bool passes;
    };
    // The limits fit draw * 100 / 32767, cut to a whole number, passing up to and including the
    // density. For 50, 16711 gives 50 and passes, 16712 gives 51 and does not. Density 0 therefore
    // still lets a few notes through.
    const Case cases[] = {{0, 327, true},     {0, 328, false},   {0, 0, true},      {99, 32766, true},
                          {99, 32767, false}, {50, 16711, true}, {50, 16712, false}};
    for (const Case& c : cases)
    {
        EffectRig<DensityProcessor> rig;
        FixedRandom random;
        rig.effect->getParameterByTag(DensityProcessor::kDensity)->setValue(c.density);
        random.push(c.draw);
        EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 100, 0.0)).size(), c.passes ? 1u : 0u)
            << c.density << " with " << c.draw;
        random.values.clear();
        // Note-offs and other events always pass, and draw nothing.
        EXPECT_EQ(through(rig, MidiChannelTest::note(0x80, 60, 0, 0.0)).size(), 1u);
        EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 0, 0.0)).size(), 1u);
        EXPECT_EQ(through(rig, MidiChannelTest::note(0xB0, 7, 9, 0.0)).size(), 1u);
    }
}

TEST(DensityProcessor, AboveAHundredNotesJoinFromTheRecentOnes)
{
    EffectRig<DensityProcessor> rig;
    FixedRandom random;
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 90, 0.0)).size(), 1u) << "100 passes unchanged";
    rig.effect->getParameterByTag(DensityProcessor::kDensity)->setValue(400);
    // One draw for the number of rounds and three for the picks; each pick finds 60, the note
    // being played, and is dropped.
    random.push(32767);
    random.push(32767);
    random.push(32767);
    random.push(32767);
    EXPECT_EQ(through(rig, MidiChannelTest::note(0x90, 60, 90, 0.0)), (std::vector<std::string>{"90 3C 5A"}))
        << "only its own number is known: nothing to add";
    for (uint8 pitch : {62, 64, 65})
    {
        // A first draw of 0 gives no rounds, so the note only joins the recent ones.
        random.push(0);
        through(rig, MidiChannelTest::note(0x90, pitch, 90, 0.0));
    }
    // Recorded: 60, 60, 62, 64, 65 and now 67; six entries, m = 5.
    struct Case
    {
        int32 density;
        std::vector<int32> draws;
        std::vector<std::string> out;
    };
    // In the first case the picks are draw * 5 / 32767, cut to an index: 13107 gives 2, which is
    // 62, 19661 gives 3, which is 64, and 26214 gives 4, which is 65. Added notes come out before
    // the played one and share its velocity.
    const Case cases[] = {
        {400, {32767, 13107, 19661, 26214}, {"90 3E 50", "90 40 50", "90 41 50", "90 43 50"}},
        {400, {32767, 0, 6554, 32767}, {"90 3C 50", "90 43 50"}}, // 60 twice, then 67 itself
        {200, {32767, 13107}, {"90 3E 50", "90 43 50"}},
        {200, {16383}, {"90 43 50"}}, // e = 100: no round
    };
    for (const Case& c : cases)
    {
        rig.effect->getParameterByTag(DensityProcessor::kDensity)->setValue(c.density);
        for (int32 draw : c.draws)
            random.push(draw);
        PMidiEvent* incoming = MidiChannelTest::note(0x90, 67, 80, 960.0);
        incoming->setLength(240.0);
        std::vector<std::string> out = through(rig, incoming);
        EXPECT_EQ(out, c.out) << c.density;
        std::set<std::string> unique(out.begin(), out.end());
        EXPECT_EQ(unique.size(), out.size()) << "no note number twice";
        std::lock_guard<std::mutex> guard(rig.capture->lock);
        for (PMidiEvent* each : rig.capture->events)
        {
            EXPECT_EQ(each->getTime(), 960.0);
            EXPECT_EQ(each->getLength(), 240.0) << "an added note lasts as long as its note";
        }
        // Draws left over would shift those of the next case.
        random.values.clear();
    }
}

TEST(DensityProcessor, NotesAddedToALiveNoteEndWithIt)
{
    EffectRig<DensityProcessor> rig;
    FixedRandom random;
    // Played at the initial density of 100, these two only fill the recent notes: 50 at index 0,
    // then 52.
    for (uint8 pitch : {50, 52})
        through(rig, live(0x90, pitch, 90));
    rig.effect->getParameterByTag(DensityProcessor::kDensity)->setValue(200);
    random.push(32767);
    random.push(0);
    // The one round picks index 0, so 50 (0x32) joins, on the channel of the new note and not on
    // the one it was first played on.
    EXPECT_EQ(through(rig, live(0x91, 55, 90)), (std::vector<std::string>{"91 32 5A", "91 37 5A"}));
    EXPECT_EQ(through(rig, live(0x81, 55, 0)), (std::vector<std::string>{"81 37 00", "81 32 00"}))
        << "the added 50 ends with the key that brought it";
    // The first note-off used up the link to the added 50, so a repeated one ends only its own
    // key.
    EXPECT_EQ(through(rig, live(0x81, 55, 0)), (std::vector<std::string>{"81 37 00"})) << "once";

    DensityProcessor* copy = throughAttributes(*rig.effect);
    EXPECT_EQ(copy->getLiveDensity(), 200);
    EXPECT_EQ(storedText(*copy), storedText(*rig.effect));
    copy->releaseRef();
    CmObject* read = throughArchive(*rig.effect);
    // The read can come back null, so this stops before the object is used.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(storedText(*read), storedText(*rig.effect));
    read->releaseRef();
}
