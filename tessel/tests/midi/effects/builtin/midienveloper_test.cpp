/*
 * Turns notes into controller messages and checks which events leave the effect for live input,
 * for part playback in an insert and for part playback in a send. A note's velocity becomes the
 * controller value at its start and 0 follows at its end. Live input is read back at once, timed
 * events after a slice has played them.
 */
#include "midi/effects/builtin/midienveloper.h"

#include "../effecttesting.h"

#include <gtest/gtest.h>

using namespace EffectTesting;

TEST(MidiEnveloper, LiveNotesBecomeControllersAndAreNotHeard)
{
    EffectRig<MidiEnveloper> rig;
    rig.play(live(0x93, 60, 100));
    rig.play(live(0x83, 60, 0));
    rig.play(live(0xB3, 1, 5)); // anything else passes
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"B3 07 64", "B3 07 00", "B3 01 05"}));
    std::lock_guard<std::mutex> guard(rig.capture->lock);
    EXPECT_NE(rig.capture->events[0]->getFlags() & PEvent::kRunningTime, 0u);
}

TEST(MidiEnveloper, PartNotesPlayInAnInsertAndOnlyTheirControllersLeaveASend)
{
    struct Case
    {
        bool insert;
        std::vector<std::string> out;
    };
    // Both controllers go at once, then the note.
    for (const Case& c : {Case{true, {"B0 07 40@480", "B0 07 00@960", "90 3C 40@480"}},
                          Case{false, {"B0 07 40@480", "B0 07 00@960"}}})
    {
        EffectRig<MidiEnveloper> rig(1, c.insert);
        rig.channel->setSendOn(1, true);
        // Starting at 480 with length 480, the note puts its velocity 64 (hex 40) at 480 and the
        // closing 0 at 960. The slice runs to 1920 so that both are due within it.
        PMidiEvent* part = MidiChannelTest::note(0x90, 60, 64, 480.0);
        part->setLength(480.0);
        rig.play(part);
        rig.play(MidiChannelTest::note(0x80, 61, 0, 500.0)); // a note-off of status 0x80 is no note
        rig.slice(0.0, 1920.0);
        std::vector<std::string> out = c.out;
        // The separate note-off at 500 passes in an insert and yields no controller; a send keeps
        // it back.
        if (c.insert) out.push_back("80 3D 00@500");
        EXPECT_EQ(textsOf(*rig.capture, true), out) << (c.insert ? "insert" : "send");
    }
}

TEST(MidiEnveloper, TheEnvelopeChangesNothingTheControllerNumberDoes)
{
    EffectRig<MidiEnveloper> rig;
    // The loop relies on the tags from kAttack to kReleaseX being consecutive.
    for (int32 tag = MidiEnveloper::kAttack; tag <= MidiEnveloper::kReleaseX; ++tag)
        rig.effect->getParameterByTag(tag)->setValue(3);
    rig.play(live(0x90, 60, 100));
    EXPECT_EQ(textsOf(*rig.capture), (std::vector<std::string>{"B0 07 64"}));
    rig.effect->getParameterByTag(MidiEnveloper::kController)->setValue(11);
    rig.play(live(0x90, 60, 100));
    EXPECT_EQ(textsOf(*rig.capture).back(), "B0 0B 64");

    MidiEnveloper* fromAttributes = throughAttributes(*rig.effect);
    EXPECT_EQ(storedText(*fromAttributes), storedText(*rig.effect));
    EXPECT_EQ(fromAttributes->getControllerNumber(), 11);
    fromAttributes->releaseRef();
    CmObject* read = throughArchive(*rig.effect);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(storedText(*read), storedText(*rig.effect));
    read->releaseRef();
}
