// Step input hears the edited part's MIDI track, which listens to "All MIDI
// Inputs" as the program's tracks do: keys played on a loopback keyboard
// reach it on the backend's input thread, are posted, and become notes once
// this thread delivers the messages. The thread tree checks that the input
// thread only copies and posts.

#include "midi/pmergedmidiinput.h"

#include "../miditesting.h"
#include "../trackservices/stepinputtesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using StepInputLoopback = MidiTesting::LoopbackTest;

TEST_F(StepInputLoopback, KeysOnAnInputBecomeNotesOfTheEditedPart)
{
    FMessenger* messenger = FMessenger::instance();
    ASSERT_NE(messenger, nullptr);
    auto* merged = new PMergedMidiInput;
    PMidiSystem::instance().setMergedInput(merged);
    ASSERT_NE(PMidiSystem::instance().findSource("Keys", "Port 1"), nullptr);
    {
        StepInputTesting::StepProject project;
        project.track()->connectInput(merged->getOutput());
        PMidiStepInput input(&project.informer);
        ASSERT_TRUE(input.setActive(true));
        project.informer.placeCursor(2.0);

        // A chord, then a single key: two steps.
        for (const std::vector<uint8>& bytes : std::vector<std::vector<uint8>>{
                 {0x90, 60, 100}, {0x90, 64, 101}, {0x80, 60, 0}, {0x90, 64, 0}, {0x90, 67, 102}, {0x80, 67, 0}})
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, bytes, 0));
        ASSERT_TRUE(loopback.waitForInput());
        EXPECT_TRUE(project.notes().empty()) << "nothing is edited on the input thread";
        messenger->deliverMessages();

        std::vector<std::pair<double, int32>> got;
        for (MMidiNote* note : project.notes())
            got.emplace_back(project.startOf(note), note->getData1());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), 3u);
        EXPECT_NEAR(got[0].first, 2.0, 1e-9);
        EXPECT_EQ(got[0].second, 60);
        EXPECT_NEAR(got[1].first, 2.0, 1e-9);
        EXPECT_EQ(got[1].second, 64);
        EXPECT_NEAR(got[2].first, 2.5, 1e-9);
        EXPECT_EQ(got[2].second, 67);
        EXPECT_EQ(project.actions(), 2);
        EXPECT_NEAR(project.informer.cursorSeconds(), 3.0, 1e-9);

        EXPECT_TRUE(input.setActive(false));
        ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x90, 70, 100}, 0));
        ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x80, 70, 0}, 0));
        ASSERT_TRUE(loopback.waitForInput());
        messenger->deliverMessages();
        EXPECT_EQ(project.notes().size(), 3u) << "off: the track's keys are not heard";
        project.track()->connectInput(nullptr);
    }
    PMidiSystem::instance().setMergedInput(nullptr);
    merged->disconnectAllPorts();
    merged->release();
}

} // namespace
