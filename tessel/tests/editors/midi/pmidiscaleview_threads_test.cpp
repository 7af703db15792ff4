// Keys played on a loopback keyboard reach the key column through its MIDI
// track on the backend's input thread, while the GUI thread moves the
// pitch under the mouse, shows the incoming keys and lets the column go
// from the track and come back: the thread tree checks that nothing races,
// and once the input is quiet the keys show what was played last.

#include "editors/midi/pmidiscaleview.h"
#include "midi/pmergedmidiinput.h"
#include "midi/views/pkeyboardview.h"
#include "tessel/tests/midi/miditesting.h"
#include "tessel/tests/midi/trackservices/stepinputtesting.h"

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

namespace
{

using KeyColumnLoopback = MidiTesting::LoopbackTest;

TEST_F(KeyColumnLoopback, KeysPlayedOnAnInputRaceNothingTheGuiThreadDoes)
{
    auto* merged = new PMergedMidiInput;
    PMidiSystem::instance().setMergedInput(merged);
    ASSERT_NE(PMidiSystem::instance().findSource("Keys", "Port 1"), nullptr);
    {
        StepInputTesting::StepProject project;
        project.track()->connectInput(merged->getOutput());
        auto* column = new PMidiScaleView(Veltraxon::Rect(0, 0, 60, 180), 1.0, nullptr, true);
        column->attachTrack(project.partContext);
        ASSERT_EQ(column->getTrack(), project.track());
        auto* mouseNote = new UIntValue(0, 127);
        column->setMouseNoteValue(mouseNote);
        PKeyboardView* keyboard = column->getKeyboard();
        ASSERT_NE(keyboard, nullptr);

        for (int32 round = 0; round < 60; ++round)
        {
            const uint8 pitch = static_cast<uint8>(36 + round % 48);
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x90, pitch, 100}, 0));
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, {0x80, pitch, 0}, 0));
            // Meanwhile: the pitch under the mouse moves, the keys follow the
            // incoming notes, and now and then the column lets the track go.
            mouseNote->setValue((round * 7) % 128);
            mouseNote->setEnabled(round % 4 != 0);
            FDependencies::instance()->flushDeferred();
            column->onIdle(0);
            if (round % 10 == 5) column->attachTrack(nullptr);
            if (round % 10 == 7) column->attachTrack(project.partContext);
        }
        ASSERT_TRUE(loopback.waitForInput());
        column->attachTrack(project.partContext);

        // Quiet input: the last keys played are what the column shows.
        mouseNote->setEnabled(false);
        FDependencies::instance()->flushDeferred();
        for (const std::vector<uint8>& bytes :
             std::vector<std::vector<uint8>>{{0x90, 64, 90}, {0x90, 67, 90}, {0x80, 67, 0}, {0x90, 71, 0}})
            ASSERT_TRUE(loopback.inject(MidiTesting::kKeyboard, bytes, 0));
        ASSERT_TRUE(loopback.waitForInput());
        column->onIdle(0);
        EXPECT_TRUE(keyboard->isKeyPressed(64));
        EXPECT_FALSE(keyboard->isKeyPressed(67)) << "released";
        EXPECT_FALSE(keyboard->isKeyPressed(71)) << "a note-on of velocity 0 releases";

        column->setMouseNoteValue(nullptr);
        mouseNote->releaseRef();
        column->releaseRef();
        project.track()->connectInput(nullptr);
    }
    PMidiSystem::instance().setMergedInput(nullptr);
    merged->disconnectAllPorts();
    merged->release();
}

} // namespace
