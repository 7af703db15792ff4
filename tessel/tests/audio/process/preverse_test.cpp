// Reverse: the range's frames in reverse order, checked against sox, and the
// process command's path to the clip's medium dependants.

#include "audio/events/paudiocommand.h"
#include "audio/process/preverse.h"
#include "audio/media/pmediaregistry.h"
#include "audio/warp/ppitchmarkdependencyhandler.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/progress/uprogresshook.h"
#include "processtesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace ProcessTesting;

class ReverseProcess : public ProcessTest
{
protected:
    // The clip's frames after reversing [start, start + count).
    std::vector<float> reversed(PAudioClip* clip, int32 start, int32 count)
    {
        // The process is counted by reference: the test holds the first reference and gives it
        // back after the run. The frames are then read through the clip, so they show the edit in
        // place and not just the file that was written.
        auto* process = new PReverse;
        process->setTarget(clip, start, count);
        EXPECT_TRUE(process->processToEditFile(folder));
        EXPECT_EQ(process->getFramesWritten(), count);
        process->releaseRef();
        return framesOf(clip);
    }
};

TEST_F(ReverseProcess, TheRangeComesOutInReverseFrameOrderWithChannelsKept)
{
    struct Case
    {
        const char* name;
        int64 frames;
        uint16 channels;
        int32 start, count;
    };
    // Blocks are 8192 frames, taken from the end of the range. With 10000 frames the block
    // 1808..9999 comes first and the remaining 1808 frames, 0..1807, follow. The last two cases
    // start away from frame 0, so frames on both sides of the range have to stay as they were.
    const Case cases[] = {
        {"10000 frames: two blocks, 1808..9999 first", 10000, 1, 0, 10000},
        {"shorter than a block", 3000, 1, 0, 3000},
        {"stereo inside a longer clip", 30000, 2, 1234, 20000},
        {"exactly one block", 9000, 1, 100, 8192},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = floatClip("rev.qraw", c.frames, c.channels);
        const std::vector<float> before = framesOf(clip);
        const std::vector<float> after = reversed(clip, c.start, c.count);
        ASSERT_EQ(after.size(), before.size());
        const size_t ch = c.channels;
        for (size_t k = 0; k < static_cast<size_t>(c.frames); ++k)
            for (size_t j = 0; j < ch; ++j)
            {
                const bool inside = k >= size_t(c.start) && k < size_t(c.start + c.count);
                // Mirrors k within the range. For start 100 and count 8192, frame 100 comes from
                // 100 + 8292 - 1 - 100 = 8291, and frame 8291 from 100. The mirroring is by frame,
                // so j stays the same and the channels do not swap.
                const size_t from = inside ? size_t(c.start) + size_t(c.start + c.count) - 1 - k : k;
                ASSERT_EQ(after[k * ch + j], before[from * ch + j]) << k << " " << j;
            }
        // Twice gives the input back.
        EXPECT_EQ(reversed(clip, c.start, c.count), before);
    }
}

TEST_F(ReverseProcess, TheResultEqualsSoxReverseBitForBit)
{
    // sox carries samples as 32-bit integers: values on a 2^-23 grid pass
    // through it exactly.
    std::vector<float> samples(50000);
    // The numerators run from -8388608 to 8388607, so each one fits a float's 24-bit precision and
    // the quotient lies in [-1, 1). For i = 1 it is (7919 - 8388608) / 8388608.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<int32>((i * 7919) % 16777216) - 8388608) / 8388608.0f;
    PAudioClip* clip = floatClipOf("sox.qraw", samples, 2);
    const std::vector<float> before = framesOf(clip);
    {
        std::ofstream out(at("sox_in.f32"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(before.data()),
                  static_cast<std::streamsize>(before.size() * 4));
    }
    // The input has no header, so its format, rate and channel count have to be given. Without the
    // two channels sox would reverse single samples and swap left and right.
    const std::string command =
        "sox -t f32 -r 44100 -c 2 '" + at("sox_in.f32") + "' -t f32 '" + at("sox_out.f32") + "' reverse 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed: " << command;
    std::ifstream in(at("sox_out.f32"), std::ios::binary);
    std::vector<float> sox(before.size());
    in.read(reinterpret_cast<char*>(sox.data()), static_cast<std::streamsize>(sox.size() * 4));
    // A short or missing output fails here, before its unfilled zeros could be compared as audio.
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(sox.size() * 4));
    // 50000 samples in two channels are 25000 frames, the whole clip.
    EXPECT_EQ(reversed(clip, 0, 25000), sox);
}

TEST_F(ReverseProcess, ACancelFailsTheRunAndLeavesNoEditFile)
{
    PAudioClip* clip = floatClip("cancel.qraw", 60000, 1);
    const std::vector<float> before = framesOf(clip);
    // Asks for the cancel at the first progress above zero, so the run is stopped after it has
    // begun its work and not before the start.
    struct Cancel : UProgressHook
    {
        void setProgress(int32 value) override
        {
            UProgressHook::setProgress(value);
            if (value > 0) PAudioWorkState::cancelRequested.store(true);
        }
    } hook;
    PAudioWorkState::setProgressReceiver(&hook);
    auto* process = new PReverse;
    // 50000 frames take seven blocks of up to 8192, which leaves work to do when the cancel
    // arrives.
    process->setTarget(clip, 0, 50000);
    EXPECT_FALSE(process->processToEditFile(folder));
    // The hook is a local object, so the shared work state must let go of it before the test
    // returns.
    PAudioWorkState::setProgressReceiver(nullptr);
    EXPECT_EQ(framesOf(clip), before);
    EXPECT_EQ(editFileCount(), 0);
    process->releaseRef();
}

TEST_F(ReverseProcess, IsRegisteredAsAnAudioProcessAndIsParameterFree)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry->findDescription("Audio Process", "Reverse"), nullptr);
    PReverse reverse;
    EXPECT_TRUE(reverse.isParameterFree());
    // With no parameters to ask for, the dialog step reports success at once and a caller can go
    // straight on to processing.
    EXPECT_TRUE(reverse.runDialog(0));
    FString name;
    reverse.getDisplayName(name);
    EXPECT_EQ(name, u"Reverse");
}

TEST_F(ReverseProcess, ItsStartUpRecordIsNamedAfterItAndWaitsForNoOther)
{
    const FInitializer& record = PReverse::getRecord();
    EXPECT_STREQ(record.getName(), "PReverse");
    EXPECT_EQ(record.getAfter(), nullptr);
}

TEST_F(ReverseProcess, TheProcessCommandDropsThePitchMarksButOtherChangesKeepThem)
{
    WzMedia::PMediaRegistry::instance().addMediumDependend(&PPitchMarkDependencyHandler::instance());
    PAudioClip* clip = floatClip("marks.qraw", 20000, 1);
    place(clip);
    // Attaches a fresh, empty object under the pitch mark key. The test looks at its presence
    // alone, so it needs no real marks.
    auto mark = [&]
    {
        auto* marks = new CmObject;
        clip->setObject(PPitchMarkDependencyHandler::kPitchMarksKey, marks, 1);
    };
    auto hasMarks = [&] { return clip->getObject(PPitchMarkDependencyHandler::kPitchMarksKey) != nullptr; };

    // A change of another kind keeps them.
    mark();
    clip->setName(u"renamed");
    root->clearUpdateQueue();
    clip->changed(1);
    EXPECT_TRUE(hasMarks());

    auto* process = new PReverse;
    process->setTarget(clip, 0, 20000);
    auto* command = new PAudioProcessCommand(process);
    // The command keeps its own reference to the process, so the test can drop its one before the
    // command runs.
    process->releaseRef();
    MCommand::perform(command);
    ASSERT_FALSE(command->hasFailed());
    EXPECT_FALSE(hasMarks());
    // The flag counts as heard: a later rename keeps new marks.
    EXPECT_FALSE(clip->getNodeFlags() & MDataNode::kNodeAudioDataChanged);
    mark();
    clip->changed(1);
    EXPECT_TRUE(hasMarks());
    // Undo changes the audio again.
    command->undoIt();
    EXPECT_FALSE(hasMarks());
    // The test keeps its reference to the command until here, because it asks about the failure
    // and calls undo after perform.
    command->releaseRef();
}
