// The offline work framework: the block loop's mix, tail and crossfades, the
// edit file that takes the range's place, progress, cancel and stop, the
// shared mix values of copies, and the stored forms.

#include "audio/process/paudioprocess.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/progress/uprogresshook.h"
#include "gui/dialogs/uprogressdialog.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "events/cliptesting.h"
#include "processtesting.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ProcessTesting;

namespace
{

// Doubles every sample; can fail, cancel or stop at a block, and notes what
// the progress display looked like.
class DoublingAlgorithm final : public PAProcessAlgorithm
{
public:
    // The script belongs to the process, not to the algorithm, which is made by createAlgorithm
    // and holds just a reference. That lets a test set it before a run and read the outcome
    // afterwards.
    struct Script
    {
        // These three are block numbers counted from 0; -1 matches no block and so switches the
        // event off.
        int32 failAt = -1;
        int32 cancelAt = -1;
        int32 stopAt = -1;
        // Tests that need to know where a block ends set a round size such as 10000.
        int32 blockFrames = kBlockFrames;
        bool sawDialog = false;
        int32 blocks = 0;
    };
    DoublingAlgorithm(PAudioWork* work, Script& script) : PAProcessAlgorithm(work), script(script)
    {
        blockFrames = script.blockFrames;
    }
    int16 process(float* samples, int32 frames) override
    {
        // The number is taken before the counter moves, so an event at 1 happens in the second
        // block.
        const int32 at = script.blocks++;
        if (PAudioWorkState::getProgressDialog())
            script.sawDialog = true;
        // A failing block returns before its samples are doubled.
        if (at == script.failAt) return kFailed;
        // Cancel and stop just raise the shared flags. The block is still doubled and reported as
        // going on, and the loop that called it has to act on the flag. A stop at block 1
        // therefore leaves two doubled blocks.
        if (at == script.cancelAt) PAudioWorkState::cancelRequested.store(true);
        if (at == script.stopAt) PAudioWorkState::stopRequested.store(true);
        // Samples are interleaved, so the count is frames times channels, multiplied in 64 bits to
        // keep a large block from overflowing.
        for (int64 i = 0, e = int64(frames) * channels; i < e; ++i)
            samples[i] *= 2.0f;
        return kGoOn;
    }

private:
    Script& script;
};

class DoublingProcess : public PAudioProcess
{
    CM_DECLARE_CLASS_NO_RECORD(DoublingProcess, PAudioProcess)

    // Separate wet and dry controls, a tail and crossfades.
    DoublingProcess() { mixMode = kMixWetDry | kMixTail | kMixCrossfades | 16; }
    // Just the base part is copied; a clone starts with a fresh script and with both failure
    // switches off.
    DoublingProcess(const DoublingProcess& other) : PAudioProcess(other) {}
    PAProcessAlgorithm* createAlgorithm() override { return new DoublingAlgorithm(this, script); }
    bool prepare() override { return !failPrepare; }
    // With the switch on, the base class's beginRun isn't called at all.
    bool beginRun() override { return !failBeginRun && PAudioProcess::beginRun(); }

    DoublingAlgorithm::Script script;
    bool failPrepare = false;
    bool failBeginRun = false;
};

// Writes the first half of the range only.
class HalvingProcess : public PAudioProcess
{
    CM_DECLARE_CLASS_NO_RECORD(HalvingProcess, PAudioProcess)

    HalvingProcess() = default;
    HalvingProcess(const HalvingProcess& other) = default;
    // Replaces the process step as a whole: it makes no use of an algorithm and reads and writes
    // in a single go.
    bool process(AudioAccessor& reader, AudioAccessor* writer) override
    {
        std::vector<float> frames(static_cast<size_t>(frameCount / 2) * reader.getChannels());
        reader.setPosition(startFrame);
        // An odd frame count is rounded down, here and in the size of the buffer above.
        const int32 half = frameCount / 2;
        // A short read ends the expression before anything is written, and a short write also
        // reports failure.
        return reader.readFrames(half, frames.data()) == half &&
               writer->writeFrames(half, frames.data(), false) == half;
    }
};

} // namespace

class AudioProcessFramework : public ProcessTest
{
};

TEST_F(AudioProcessFramework, TheMixOfWetAndDryIsAppliedToEverySample)
{
    struct Case
    {
        const char* name;
        double wet, dry;
        bool combined;
        float factor; // output = factor x input
    };
    // The algorithm doubles, so the factor is 2 x wet + dry. Wet 0.25 with dry 0.5 gives 0.5 + 0.5
    // = 1. In the combined case dry becomes 1 - 0.75 = 0.25 and the given 0.9 is ignored: 1.5 +
    // 0.25 = 1.75.
    const Case cases[] = {
        {"wet 1, dry 0: the algorithm's output", 1.0, 0.0, false, 2.0f},
        {"dry below 1e-32, wet 0.5: processed halved", 0.5, 1e-33, false, 1.0f},
        {"dry 1, wet 0: the input", 0.0, 1.0, false, 1.0f},
        {"wet 0.25, dry 0.5", 0.25, 0.5, false, 1.0f},
        {"combined: dry follows wet", 0.75, 0.9, true, 1.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = floatClip("mix.qraw", 30000, 2);
        const std::vector<float> before = framesOf(clip);
        auto* process = new DoublingProcess;
        // Added to the mode set by the constructor, so the other mix flags stay on.
        if (c.combined) process->setMixMode(process->getMixMode() | PAudioProcess::kMixCombined);
        process->setMix(c.wet, c.dry);
        process->setTarget(clip, 1000, 20000);
        ASSERT_TRUE(process->processToEditFile(folder))
            << (ClipTesting::alertLog().empty() ? std::string("no alert")
                                                : ClipTesting::narrow(ClipTesting::alertLog().back().text));
        EXPECT_EQ(process->getFramesWritten(), 20000);
        const std::vector<float> after = framesOf(clip);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
        {
            // Indices count samples of two channels: frames 1000 to 21000 are samples 2000 to
            // 42000.
            const bool inRange = i >= 2000 && i < 42000;
            ASSERT_FLOAT_EQ(after[i], inRange ? before[i] * c.factor : before[i]) << i;
        }
        process->releaseRef();
    }
}

TEST_F(AudioProcessFramework, ATailAddsItsFramesAndTheAudioAfterTheRangeGoesOnUnderIt)
{
    // With dry 0 the range is purely processed; with 0.5 the dry share shows both in the range and
    // in the tail.
    for (double dry : {0.0, 0.5})
    {
        SCOPED_TRACE(dry);
        PAudioClip* clip = floatClip("tail.qraw", 60000, 1);
        const std::vector<float> before = framesOf(clip);
        auto* process = new DoublingProcess;
        process->setMixMode(process->getMixMode() | PAudioProcess::kMixTail);
        process->setTailEnabled(true);
        process->setTailLength(500);
        process->setMix(1.0, dry);
        process->setTarget(clip, 100, 20000);
        // 500 ms at 44100 frames a second are 22050 frames, on top of the 20000 of the range.
        EXPECT_EQ(process->frameCountWithTail(), 20000 + 22050);
        ASSERT_TRUE(process->processToEditFile(folder));
        EXPECT_EQ(process->getFramesWritten(), 42050);
        const std::vector<float> after = framesOf(clip);
        // The result replaced as many frames as it has: the length stays.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 100; i < 20100; ++i)
            ASSERT_FLOAT_EQ(after[i], before[i] * static_cast<float>(2.0 + dry)) << i;
        // In the tail the algorithm hears silence; the dry audio that follows
        // is added once more, as written: (1 + dry) x the following audio.
        for (size_t i = 20100; i < 42150; ++i)
            ASSERT_FLOAT_EQ(after[i], before[i] * static_cast<float>(1.0 + dry)) << i;
        // The range starts at 100 and 42050 frames were written, so the result ends at 42150 and
        // the rest of the clip is untouched.
        for (size_t i = 42150; i < after.size(); ++i)
            ASSERT_FLOAT_EQ(after[i], before[i]) << i;
        process->releaseRef();
    }
}

TEST_F(AudioProcessFramework, TheCrossfadesRampFromTheDryIntoTheProcessedAudioAndBack)
{
    // A constant signal makes the fades readable: whatever differs from 0.25 comes from the gains
    // and not from the material.
    PAudioClip* clip = floatClip("fade.qraw", 20000, 1, true);
    auto* process = new DoublingProcess;
    process->setPreFade(true, 10);  // 441 frames
    process->setPostFade(true, 10); // 441 frames
    process->setTarget(clip, 1000, 10000);
    ASSERT_TRUE(process->processToEditFile(folder));
    const std::vector<float> after = framesOf(clip);
    // On a constant 0.25: wetGain x 0.5 + dryGain x 0.25 rises from 0.25 to 0.5.
    EXPECT_FLOAT_EQ(after[1000], 0.25f);
    // 220 of 441 frames into the fade the wet share is just under one half, which gives about
    // 0.3747.
    EXPECT_NEAR(after[1000 + 220], 0.25f + 0.25f * 220.0f / 441.0f, 1e-5);
    EXPECT_FLOAT_EQ(after[1000 + 441], 0.5f);
    EXPECT_FLOAT_EQ(after[5000], 0.5f);
    // The last frame of the range still has 1/441 of the processed signal, about 0.2506. The ramp
    // would reach zero one frame later, and that frame already belongs to the untouched audio.
    EXPECT_NEAR(after[11000 - 1], 0.25f + 0.25f * 1.0f / 441.0f, 1e-5);
    EXPECT_FLOAT_EQ(after[11000], 0.25f);
    process->releaseRef();
}

TEST_F(AudioProcessFramework, OnlyRangesOf44000FramesOrMoreShowTheProgressDialog)
{
    // One frame either side of the limit, so a comparison that is off by one fails in one of the
    // two rounds.
    for (auto [frames, shown] : {std::pair{43999, false}, {44000, true}})
    {
        SCOPED_TRACE(frames);
        PAudioClip* clip = floatClip("progress.qraw", 50000, 1);
        auto* process = new DoublingProcess;
        process->setTarget(clip, 0, frames);
        ASSERT_TRUE(process->processToEditFile(folder));
        // The dialog is gone by the time the run returns, so the algorithm has to note it from
        // inside a block.
        EXPECT_EQ(process->script.sawDialog, shown);
        // The run's last reference closed it.
        EXPECT_EQ(PAudioWorkState::getProgressDialog(), nullptr);
        EXPECT_FALSE(PAudioWorkState::processingActive.load());
        process->releaseRef();
    }
}

TEST_F(AudioProcessFramework, AResultOfAnotherLengthReplacesTheRangeByItsOwnLength)
{
    PAudioClip* clip = floatClip("short.qraw", 30000, 1);
    const std::vector<float> before = framesOf(clip);
    auto* process = new HalvingProcess;
    process->setTarget(clip, 5000, 10000);
    ASSERT_TRUE(process->processToEditFile(folder));
    EXPECT_EQ(process->getFramesWritten(), 5000);
    const std::vector<float> after = framesOf(clip);
    // 10000 frames make way for 5000, so the clip shrinks from 30000 to 25000.
    ASSERT_EQ(after.size(), before.size() - 5000);
    // The result takes frames 5000 to 9999. What used to start at 15000, behind the old range, now
    // follows at 10000.
    EXPECT_FLOAT_EQ(after[9999], before[9999]);
    EXPECT_FLOAT_EQ(after[10000], before[15000]);
    process->releaseRef();
}

TEST_F(AudioProcessFramework, FailuresAndCancelsLeaveTheClipAsItWasAndNoEditFile)
{
    struct Case
    {
        const char* name;
        int32 failAt, cancelAt;
        bool cancelByDialog;
    };
    // With 10000 frames in a block, the range of 60000 takes six blocks, so an event in block 1
    // comes when part of the work is done and has to be thrown away.
    const Case cases[] = {
        {"the algorithm fails in the second block", 1, -1, false},
        {"cancelled in the second block", -1, 1, false},
        {"cancelled through the progress dialog", -1, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PAudioClip* clip = floatClip("fail.qraw", 80000, 1);
        const std::vector<float> before = framesOf(clip);
        // Equal samples alone would not reveal an edit that split the clip's cluster, so the
        // number of segments is compared too.
        const int32 segments = clip->getClusterObject()->countSegments();
        auto* process = new DoublingProcess;
        process->script.failAt = c.failAt;
        process->script.cancelAt = c.cancelAt;
        process->script.blockFrames = 10000;
        process->setTarget(clip, 0, 60000);
        if (c.cancelByDialog)
        {
            // The dialog's cancel button sets the byte it was bound to.
            struct Cancel : UProgressHook
            {
                void setProgress(int32 value) override
                {
                    // The base class gets the value first, so its own record of the progress stays
                    // right.
                    UProgressHook::setProgress(value);
                    // Waiting for a value above 0 makes the cancel come after progress has moved.
                    // The flag pointer may be null, so it is tested before use.
                    if (value > 0 && getCancelFlag()) *getCancelFlag() = true;
                }
            } hook;
            // The hook lives in this block, so the shared pointer to it has to be cleared before
            // the block ends. The check between is an EXPECT, which lets that happen even when it
            // fails.
            PAudioWorkState::setProgressReceiver(&hook);
            EXPECT_FALSE(process->processToEditFile(folder));
            PAudioWorkState::setProgressReceiver(nullptr);
        }
        else
            EXPECT_FALSE(process->processToEditFile(folder));
        EXPECT_EQ(framesOf(clip), before);
        EXPECT_EQ(clip->getClusterObject()->countSegments(), segments);
        // The file into which the first blocks went has to be gone, not merely unused.
        EXPECT_EQ(editFileCount(), 0);
        process->releaseRef();
    }
}

TEST_F(AudioProcessFramework, AStopKeepsWhatWasProcessedAndTheRestOfTheRangeUnprocessed)
{
    PAudioClip* clip = floatClip("stop.qraw", 50000, 1);
    const std::vector<float> before = framesOf(clip);
    auto* process = new DoublingProcess;
    process->script.blockFrames = 10000;
    // Blocks 0 and 1 are doubled before the stop takes effect, which makes 20000 frames.
    process->script.stopAt = 1;
    process->setTarget(clip, 0, 40000);
    ASSERT_TRUE(process->processToEditFile(folder));
    // A stop, unlike a cancel, still counts as success: the result has the full length of the
    // range, with frames 20000 to 39999 filled in unprocessed.
    EXPECT_EQ(process->getFramesWritten(), 40000);
    const std::vector<float> after = framesOf(clip);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_FLOAT_EQ(after[i], i < 20000 ? 2.0f * before[i] : before[i]) << i;
    process->releaseRef();
}

TEST_F(AudioProcessFramework, AFailedSetUpAnswersFalseAndLeavesTheClipAsItWas)
{
    // As written, an edit file the run had opened stays behind: here the
    // file exists from the moment its writer opened, so a failed
    // preparation leaves nothing and a failed beginRun an empty file.
    for (bool atPrepare : {true, false})
    {
        SCOPED_TRACE(atPrepare ? "prepare" : "beginRun");
        PAudioClip* clip = floatClip(atPrepare ? "prepare.qraw" : "begin.qraw", 1000, 1);
        const std::vector<float> before = framesOf(clip);
        // Compared as a difference, because files from an earlier round may still be in the
        // folder.
        const int32 filesBefore = editFileCount();
        auto* process = new DoublingProcess;
        process->failPrepare = atPrepare;
        // Exactly one of the two steps fails in each round.
        process->failBeginRun = !atPrepare;
        process->setTarget(clip, 0, 1000);
        EXPECT_FALSE(process->processToEditFile(folder));
        EXPECT_EQ(framesOf(clip), before);
        EXPECT_EQ(editFileCount() - filesBefore, atPrepare ? 0 : 1);
        process->releaseRef();
    }
}

TEST_F(AudioProcessFramework, RangesBeyond32BitFrameCountsAreRefusedWithAnAlert)
{
    PAudioClip* clip = floatClip("huge.qraw", 1000, 1);
    auto* process = new DoublingProcess;
    // The end of the range would be 0x80000f00, just past the largest signed 32-bit value,
    // 0x7fffffff.
    process->setTarget(clip, 0x7fffff00, 0x1000);
    EXPECT_FALSE(process->processToEditFile(folder));
    ASSERT_FALSE(ClipTesting::alertLog().empty());
    EXPECT_EQ(ClipTesting::alertLog().back().text, u"The range is too long for this operation!");
    // This range fits into 32 bits but ends at 1100, behind the last frame of a clip of 1000.
    process->setTarget(clip, 500, 600);
    EXPECT_FALSE(process->processToEditFile(folder));
    process->releaseRef();
}

TEST_F(AudioProcessFramework, ACopyAnswersTheSameMixWithValuesOfItsOwn)
{
    auto* process = new DoublingProcess;
    process->setMix(0.3, 0.6);
    process->setTailEnabled(true);
    process->setTailLength(250);
    auto* copy = static_cast<DoublingProcess*>(process->clone());
    double wet = 0, dry = 0;
    copy->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.3, 1e-6);
    EXPECT_NEAR(dry, 0.6, 1e-6);
    EXPECT_EQ(copy->getTailLength(), 250);
    // Values of its own, with the same settings.
    EXPECT_NE(copy->getWetValue(), process->getWetValue());
    EXPECT_FLOAT_EQ(copy->getDryValue()->getFloat(), 0.6f);
    // If the two shared their values, this would also turn the source's wet value into 0.2.
    copy->setMix(0.2, 0.2);
    process->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.3, 1e-6);
    copy->releaseRef();
    // The source's values outlive the copy.
    EXPECT_FLOAT_EQ(process->getWetValue()->getFloat(), 0.3f);
    // Setting the mix once more shows that the source's values still work after the copy has been
    // released.
    process->setMix(0.8, 0.1);
    process->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.8, 1e-6);
    EXPECT_NEAR(dry, 0.1, 1e-6);
    process->releaseRef();
}

TEST_F(AudioProcessFramework, TheStoredFormsKeepTheNameRangeAndMixSettings)
{
    auto* gain = new PGainProcess(0.5);
    // Crossfades aren't part of this mode, yet the post-fade set below is expected back from both
    // stored forms.
    gain->setMixMode(PAudioProcess::kMixWetDry | PAudioProcess::kMixTail);
    // A range can be stored without a clip.
    gain->setTarget(nullptr, 7, 900);
    gain->setMix(0.4, 0.2);
    gain->setTailEnabled(true);
    gain->setTailLength(300);
    gain->setPostFade(true, 40);

    // Binary, through the tagged archive.
    FMemoryStream bytes;
    {
        // The archive has its own block so that it is finished before the same bytes are rewound
        // for reading.
        FNewArchive archive(&bytes, true);
        ASSERT_TRUE(archive.writeObject(gain, false));
    }
    bytes.rewind();
    FNewArchive reading(&bytes, false);
    auto* read = static_cast<PGainProcess*>(reading.readObject("PAudioProcess", false));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getGain(), 0.5);
    EXPECT_EQ(read->getStartFrame(), 7);
    EXPECT_EQ(read->getFrameCount(), 900);
    FString name;
    read->getDisplayName(name);
    EXPECT_EQ(name, u"Gain");
    double wet = 0, dry = 0;
    read->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.4, 1e-6);
    EXPECT_NEAR(dry, 0.2, 1e-6);
    EXPECT_TRUE(read->isTailEnabled());
    EXPECT_EQ(read->getTailLength(), 300);
    // The pre-fade was never switched on; it has to come back as off and not pick up the
    // post-fade's state.
    EXPECT_FALSE(read->isPreFadeEnabled());
    EXPECT_TRUE(read->isPostFadeEnabled());
    EXPECT_EQ(read->getPostFadeLength(), 40);
    read->releaseRef();

    // Attributes: a setting is on exactly when its key is there.
    FAttributes list;
    ASSERT_TRUE(gain->storeAttributes(list));
    int32 value = 0;
    // The answer tells whether the key exists; the number it delivers isn't looked at here.
    EXPECT_TRUE(list.getInt("TailValue", value));
    EXPECT_FALSE(list.getInt("PreCrossValue", value));
    auto* restored = new PGainProcess;
    ASSERT_TRUE(restored->restoreAttributes(list));
    EXPECT_EQ(restored->getFrameCount(), 900);
    EXPECT_TRUE(restored->isTailEnabled());
    EXPECT_FALSE(restored->isPreFadeEnabled());
    EXPECT_EQ(restored->getPostFadeLength(), 40);
    restored->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.4, 1e-6);
    restored->releaseRef();

    // Mix mode 0 stores nothing beyond the work.
    FAttributes plain;
    // Changes the object used by all the checks above, so this part has to come last.
    gain->setMixMode(0);
    gain->storeAttributes(plain);
    EXPECT_FALSE(plain.getInt("MixMode", value));
    gain->releaseRef();
}

TEST_F(AudioProcessFramework, ThePreferenceGroupHoldsThePostCrossfadeLengthUnderItsEnableKey)
{
    // A group made just for this test, so the settings written here don't come from the shared
    // pool.
    FDefaults group("AudioProcess\\test");
    auto* process = new DoublingProcess;
    process->setMix(0.7, 0.3);
    process->setPostFade(true, 25);
    process->setPreFade(true, 12);
    process->writeSettings(group);
    // One number does two jobs: 25 says that the fade is on and how long it is, and 0, as after
    // the reset below, says that it is off.
    EXPECT_EQ(group.getInt("Post Crossfade Enable"), 25);

    // A second process with no settings of its own, so the values it reports come from the group.
    auto* other = new DoublingProcess;
    other->readSettings(&group);
    double wet = 0, dry = 0;
    other->getMix(wet, dry);
    EXPECT_NEAR(wet, 0.7, 1e-6);
    EXPECT_NEAR(dry, 0.3, 1e-6);
    EXPECT_TRUE(other->isPostFadeEnabled());
    EXPECT_EQ(other->getPostFadeLength(), 25);
    EXPECT_TRUE(other->isPreFadeEnabled());
    EXPECT_EQ(other->getPreFadeLength(), 12);

    // Without a group everything is off and the mix plain.
    other->readSettings(nullptr);
    other->getMix(wet, dry);
    EXPECT_EQ(wet, 1.0);
    EXPECT_EQ(dry, 0.0);
    EXPECT_FALSE(other->isPostFadeEnabled());
    // The reset works on the group it is given and writes the plain values into it: wet 1 and no
    // post-fade.
    process->resetSettings(group);
    EXPECT_EQ(group.getFloat("Wet Coefficient"), 1.0);
    EXPECT_EQ(group.getInt("Post Crossfade Enable"), 0);
    process->releaseRef();
    other->releaseRef();
}

TEST_F(AudioProcessFramework, TempoSyncClipsAreRefusedByProcessesThatDoNotSupportIt)
{
    struct NoSync : DoublingProcess
    {
        bool supportsTempoSync() override { return false; }
    };
    auto* process = new NoSync;
    FString feedback;
    // Without a target there is no clip that could be in tempo-sync mode, so the process accepts.
    EXPECT_TRUE(process->canProcess(&feedback));
    PAudioClip* clip = floatClip("sync.qraw", 100, 1);
    process->setTarget(clip, 0, 100);
    EXPECT_TRUE(process->canProcess(&feedback));
    EXPECT_TRUE(feedback.isEmpty());
    place(clip);
    TTimeDomain musical;
    // The musical domain takes its tempo and signature tracks from the project root of the
    // fixture.
    musical.setMusical(root->getTempoTrack(), root->getSignatureTrack());
    clip->setDomain(musical);
    // Stops here if the clip didn't become musical, since the refusal below would then prove
    // nothing.
    ASSERT_TRUE(clip->isMusical());
    process->setName(u"Double");
    EXPECT_FALSE(process->canProcess(&feedback));
    EXPECT_EQ(feedback, u"'Double' is not supported for clips in tempo-sync mode!");
    // A process that supports tempo sync takes the clip.
    auto* syncing = new DoublingProcess;
    syncing->setTarget(clip, 0, 100);
    EXPECT_TRUE(syncing->canProcess(nullptr));
    syncing->releaseRef();
    process->releaseRef();
}

namespace
{

// Sums the frames it is handed per pass; can fail or finish early.
class CountingAnalysis : public PAudioAnalyze
{
    CM_DECLARE_CLASS_NO_RECORD(CountingAnalysis, PAudioAnalyze)

    struct Algorithm final : PAProcessAlgorithm
    {
        // Small blocks split the 2500 frames of the test into 1000, 1000 and 500, so a pass can be
        // cut short between them.
        Algorithm(CountingAnalysis& owner) : PAProcessAlgorithm(&owner), owner(owner) { blockFrames = 1000; }
        int32 passCount() override { return owner.passes; }
        int16 beginPass(int32 pass) override
        {
            // The counter is added before the decision to finish, so a pass that ends at once
            // leaves a 0 in the list.
            owner.seen.push_back(0);
            return pass == owner.finishAtPass ? kFinished : kGoOn;
        }
        int16 process(float* samples, int32 frames) override
        {
            owner.seen.back() += frames;
            // Notes the first sample of each block; the first entry therefore belongs to the first
            // frame of the range.
            owner.firstSamples.push_back(samples[0]);
            // Just raises the flag and goes on. The calling loop has to notice it before the next
            // block, or more than 1000 frames would be counted in the cancel case.
            if (owner.cancelAfter >= 0 && owner.seen.back() >= owner.cancelAfter)
                PAudioWorkState::cancelRequested.store(true);
            // The block is counted before it fails, so a limit of 2000 is met in the second block
            // with 2000 on record.
            return owner.seen.back() >= owner.failAfter ? kFailed : kGoOn;
        }
        CountingAnalysis& owner;
    };

    CountingAnalysis() = default;
    CountingAnalysis(const CountingAnalysis& other) = default;
    PAProcessAlgorithm* createAlgorithm() override { return new Algorithm(*this); }
    void applyResults() override { ++applied; }

    int32 passes = 1;
    int32 finishAtPass = -1;
    // Far above any count in these tests, so the algorithm doesn't fail unless a test lowers it.
    int32 failAfter = 1 << 30;
    int32 cancelAfter = -1;
    int32 applied = 0;
    // One entry for each pass begun, holding the frames handed to it.
    std::vector<int32> seen;
    std::vector<float> firstSamples;
};

// A work with an editor view, for the dialog seam.
class ViewWork : public DoublingProcess
{
public:
    // Having a view is what makes runDialog ask; the plain DoublingProcess is accepted without a
    // question.
    CmObject* createEditorView() override { return new CmObject; }
};

// The runner is installed as a plain function without an object, so the answer and what it was
// told are kept in statics.
struct DialogAnswer
{
    static inline bool answer = true;
    static inline std::u16string title;
    static inline bool noPreview = false;
    static bool run(PAudioWork& work, CmObject* view, bool withoutPreview, const char16* text)
    {
        EXPECT_NE(view, nullptr);
        // Registers the view as an open dialog would, which gives runDialog something to forget
        // when it returns.
        work.setDialog(view);
        title = text;
        noPreview = withoutPreview;
        return answer;
    }
};

} // namespace

TEST_F(AudioProcessFramework, AnAnalysisReadsTheRangeOncePerPassAndAppliesItsResults)
{
    PAudioClip* clip = floatClip("analyze.qraw", 10000, 1);
    const std::vector<float> frames = framesOf(clip);
    struct Case
    {
        const char* name;
        int32 passes, finishAtPass, failAfter, cancelAfter;
        bool outcome;
        std::vector<int32> seen;
    };
    // The last column lists the frames per pass. In the second case three passes are allowed, but
    // the second finishes before its first block, so the third isn't begun and the run still
    // succeeds.
    const Case cases[] = {
        {"two passes over 2500 frames", 2, -1, 1 << 30, -1, true, {2500, 2500}},
        {"the second pass finishes at once", 3, 1, 1 << 30, -1, true, {2500, 0}},
        {"the algorithm fails", 1, -1, 2000, -1, false, {2000}},
        {"cancelled", 2, -1, 1 << 30, 1000, false, {1000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* analysis = new CountingAnalysis;
        analysis->passes = c.passes;
        analysis->finishAtPass = c.finishAtPass;
        analysis->failAfter = c.failAfter;
        analysis->cancelAfter = c.cancelAfter;
        analysis->setTarget(clip, 3000, 2500);
        EXPECT_EQ(analysis->run(), c.outcome);
        EXPECT_EQ(analysis->seen, c.seen);
        // Results are applied once for a whole run, not once per pass, and not at all after a
        // failure or a cancel.
        EXPECT_EQ(analysis->applied, c.outcome ? 1 : 0);
        // Every pass starts again at the range's first frame.
        ASSERT_FALSE(analysis->firstSamples.empty());
        EXPECT_EQ(analysis->firstSamples.front(), frames[3000]);
        EXPECT_FALSE(PAudioWorkState::processingActive.load());
        analysis->releaseRef();
    }
}

TEST_F(AudioProcessFramework, TheDialogIsAskedOnlyForAWorkWithAnEditorView)
{
    PAudioClip* clip = floatClip("dialog.qraw", 100, 1);
    clip->setName(u"Take 1");
    auto* plain = new DoublingProcess;
    EXPECT_TRUE(plain->runDialog(0));
    plain->releaseRef();

    // The runner in place before is kept and put back at the end, so other tests don't meet the
    // canned answer.
    const PAudioWork::DialogRunner before = PAudioWork::setDialogRunner(&DialogAnswer::run);
    auto* work = new ViewWork;
    work->setName(u"Double");
    work->setTarget(clip, 0, 100);
    for (bool answer : {true, false})
    {
        DialogAnswer::answer = answer;
        EXPECT_EQ(work->runDialog(1), answer);
        // The title joins the name of the work and the quoted name of its clip.
        EXPECT_EQ(DialogAnswer::title, u"Double - \"Take 1\"");
        EXPECT_TRUE(DialogAnswer::noPreview);
        // The dialog is forgotten once it closed.
        EXPECT_EQ(work->getDialog(), nullptr);
    }
    work->releaseRef();
    PAudioWork::setDialogRunner(before);
}

TEST_F(AudioProcessFramework, AProgressReceiverIsToldTheRangeTheNameAndTheEnd)
{
    struct Receiver : UProgressHook
    {
        // The hook keeps its range and position in the value it shows.
        Receiver() { setProgressValue(&shown); }
        // Counts the call and then passes it on, so the hook still keeps its range and position.
        // The end is handled the same way.
        void begin() override
        {
            ++begun;
            UProgressHook::begin();
        }
        void end() override
        {
            ++ended;
            UProgressHook::end();
        }
        // Keeps a copy of the text, so it can be compared after the run is over.
        void setText(const char16* value) override { text = value; }
        int32 begun = 0, ended = 0;
        std::u16string text;
        UIntValue shown{0, 0};
    } receiver;
    // The receiver is a local object, so it is taken out again once the run has returned.
    PAudioWorkState::setProgressReceiver(&receiver);
    PAudioClip* clip = floatClip("receiver.qraw", 60000, 1);
    auto* process = new DoublingProcess;
    process->setName(u"Double");
    process->setTarget(clip, 0, 50000);
    ASSERT_TRUE(process->processToEditFile(folder));
    PAudioWorkState::setProgressReceiver(nullptr);
    EXPECT_EQ(receiver.begun, 1);
    EXPECT_EQ(receiver.ended, 1);
    // The range is given in frames, and the position ends exactly at its maximum.
    EXPECT_EQ(receiver.shown.getMax(), 50000);
    EXPECT_EQ(receiver.getProgress(), 50000);
    EXPECT_EQ(receiver.text, u"Double");
    // No dialog while a receiver takes the progress.
    EXPECT_FALSE(process->script.sawDialog);
    process->releaseRef();
}
