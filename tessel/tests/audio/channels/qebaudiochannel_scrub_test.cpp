// Scrubbing on the audio thread: which speeds sound in which form, the
// fade after a stop, the blocks that stay silent, and the levels each
// channel keeps for itself.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"

#include "../support/qebtestchannelunits.h"
#include "../support/qebtestdriver.h"
#include "../support/qebtestmemoryloader.h"
#include "../support/rectestdeck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Frames per block. The driver runs at the same size, and the fade after a stop is checked over
// exactly this length.
constexpr int32 kScrubBlock = 512;
// Far from frame 0, where the tests' blocks nominally start, so scrubbed output can be told from
// normal playback.
constexpr double kScrubFrom = 3000.0;

// Holds plain fields that a test changes between blocks. All channels of a test share the one
// instance, so a new speed or mode applies to whichever channel is read next.
class ScrubFake : public IQebScrubSource
{
public:
    bool isScrubbing() const QUIVRA_NONBLOCKING override { return scrubbing; }
    int32 getScrubMode() const QUIVRA_NONBLOCKING override { return mode; }
    double getScrubSpeed() const QUIVRA_NONBLOCKING override { return speed; }
    double getScrubPositionAt(double offset) const QUIVRA_NONBLOCKING override
    {
        // The position does not advance from block to block: at speed 1.0 each block covers frames
        // 3000 to 3511 again, so later blocks can be compared with the same source frames.
        return position + offset * speed;
    }

    bool scrubbing = true;
    int32 mode = 2;
    double speed = 1.0;
    double position = kScrubFrom;
};

class ScrubPreviewChannel : public QEBAudioChannel
{
public:
    ScrubPreviewChannel() : QEBAudioChannel(u"Preview", nullptr, 2) { setPreviewChannel(true); }
};

class ScrubTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root.setDriverHost(&driver);
        root.prepare();
        // This gain is the 0.5 factor in the expected scrub samples below.
        deck.get()->setScrubVolume(0.5);
        deck.get()->setCpuSavingScrub(false);
    }
    void TearDown() override { root.removeAllChildren(); }

    QEBAudioChannel* channel(bool preview = false)
    {
        QEBAudioChannel* made =
            preview ? new ScrubPreviewChannel : new QEBAudioChannel(u"Audio 1", nullptr, 2);
        // Channels are reference counted, so the deleter gives back the creator's reference
        // instead of deleting the object.
        owned.emplace_back(made, [](QEBAudioChannel* c) { c->releaseRef(); });
        made->setPlaybackLoader(&loader);
        // Half of the loader's 40000 frames. Positions from 20000 on count as outside the buffer,
        // which one test relies on.
        EXPECT_TRUE(made->getTimeBuffer()->fillFresh(0, 20000));
        made->setScrubSource(&scrub);
        return made;
    }

    // One block at the scrub position; answers the read's result.
    bool block(QEBAudioChannel* target, float fill = 9.0f)
    {
        // The fill value is non-zero so that a block written with zeros differs from one left
        // untouched.
        for (auto& buffer : out)
            std::fill(buffer.begin(), buffer.end(), fill);
        float* buffers[2] = {out[0].data(), out[1].data()};
        return target->readPlayback(0, kScrubBlock, 2, buffers);
    }

    bool silent() const
    {
        for (const auto& buffer : out)
            for (float sample : buffer)
                if (sample != 0.0f) return false;
        return true;
    }

    // The expected source value at a fractional position, interpolated linearly from the loader's
    // own data. Position 3002.5 gives the midpoint of frames 3002 and 3003; a whole position gives
    // that frame exactly.
    static float ring(int32 channel, double position)
    {
        const auto index = static_cast<int64>(std::floor(position));
        const float a = QebTestMemoryLoader::valueAt(channel, index);
        const float b = QebTestMemoryLoader::valueAt(channel, index + 1);
        return a + (b - a) * static_cast<float>(position - static_cast<double>(index));
    }

    RecTestDeck deck{44100.0};
    QebTestDriver driver{44100.0, kScrubBlock};
    QebProcessRoot root;
    QebTestChannelUnits units{root};
    QebTestMemoryLoader loader{2, 40000};
    ScrubFake scrub;
    std::vector<std::vector<float>> out{2, std::vector<float>(kScrubBlock)};
    // Declared last and so destroyed first: the channels' references are released while the loader
    // and scrub source they were given still exist.
    std::vector<std::unique_ptr<QEBAudioChannel, void (*)(QEBAudioChannel*)>> owned;
};

} // namespace

TEST_F(ScrubTest, SlowSpeedsSoundOnlyInTheSimpleFormAndTheSlowestNever)
{
    const struct
    {
        const char* name;
        double speed;
        bool simpleFlag;
        bool preview;
        bool sounds;
    } cases[] = {
        {"0.005, resampling form", 0.005, false, false, false},
        {"0.005, the device's simple scrub", 0.005, true, false, true},
        {"0.005, a preview channel", 0.005, false, true, true},
        {"0.0005, the device's simple scrub", 0.0005, true, false, false},
        {"0.0005, a preview channel", 0.0005, false, true, false},
        {"0.02, resampling form: ramped to nothing", 0.02, false, false, false},
        {"0.3, resampling form", 0.3, false, false, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        deck.get()->setCpuSavingScrub(test.simpleFlag);
        scrub.speed = test.speed;
        // A new channel for each case, so no scrub level carries over from the case before.
        QEBAudioChannel* target = channel(test.preview);
        // Silence because of speed still counts as a successful read, unlike the blocks outside
        // the buffer.
        EXPECT_TRUE(block(target));
        EXPECT_EQ(!silent(), test.sounds);
        // Sample values are compared for the simple form alone, which is at full gain from its
        // first sample; the resampling form ramps in during its first block.
        if (!test.sounds || !(test.simpleFlag || test.preview)) continue;
        for (int32 c = 0; c < 2; ++c)
            for (int32 i : {0, 1, 100, kScrubBlock - 1})
                EXPECT_NEAR(out[static_cast<size_t>(c)][static_cast<size_t>(i)],
                            ring(c, kScrubFrom + i * test.speed) * 0.5f, 1e-3)
                    << c << " " << i;
    }
}

TEST_F(ScrubTest, AfterAStopInModeThreeTheNextBlockFadesEachChannelToZero)
{
    QEBAudioChannel* target = channel();
    scrub.speed = 1.0;
    // The first block ramps in; from the second on, at full speed, the run
    // is the ring at the device's scrub gain.
    ASSERT_TRUE(block(target));
    ASSERT_TRUE(block(target));
    for (int32 i : {0, 200, kScrubBlock - 1})
        EXPECT_FLOAT_EQ(out[1][static_cast<size_t>(i)], ring(1, kScrubFrom + i) * 0.5f);
    // Copied before the stop, because the fading block resets the stored samples to zero.
    const float last[2] = {target->getLastScrubSample(0), target->getLastScrubSample(1)};
    ASSERT_NE(last[0], 0.0f);
    // With different levels on the two channels, a fade that used one channel's sample for both
    // would fail.
    ASSERT_NE(last[1], last[0]);

    scrub.mode = 3;
    scrub.speed = 0.0;
    ASSERT_TRUE(block(target));
    for (int32 c = 0; c < 2; ++c)
    {
        // A straight line to zero over 512 frames: sample 0 is 511/512 of the last level, sample
        // 255 is half of it and sample 511 is exactly zero.
        const float step = last[c] / kScrubBlock;
        for (int32 i = 0; i < kScrubBlock - 1; i += 37)
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], last[c] - step * (i + 1))
                << c;
        EXPECT_EQ(out[static_cast<size_t>(c)][kScrubBlock - 1], 0.0f);
        EXPECT_EQ(target->getLastScrubSample(c), 0.0f);
    }
    // The fade is done: the next still block is silence.
    scrub.mode = 2;
    ASSERT_TRUE(block(target));
    EXPECT_TRUE(silent());
}

TEST_F(ScrubTest, BlocksOutsideTheBufferOrIdleAreSilentAndOffOrMutedPlaysAsUsual)
{
    QEBAudioChannel* target = channel();
    // 19900 plus 511 frames ends at 20411, past the 20000 that were filled, so the whole block is
    // silent although its start is buffered.
    scrub.position = 19900.0;
    EXPECT_FALSE(block(target));
    EXPECT_TRUE(silent());
    scrub.position = kScrubFrom;
    scrub.mode = 0;
    EXPECT_FALSE(block(target));
    EXPECT_TRUE(silent());

    // Scrub off, or a muted channel: the buffer at the block's own range.
    scrub.mode = 2;
    for (bool muted : {false, true})
    {
        // One flag drives both cases: first scrubbing off and unmuted, then scrubbing on but
        // muted. Both must read from frame 0, not 3000, and without the scrub gain.
        scrub.scrubbing = muted;
        target->setMute(muted);
        ASSERT_TRUE(block(target));
        EXPECT_EQ(out[0][0], QebTestMemoryLoader::valueAt(0, 0));
        EXPECT_EQ(out[1][kScrubBlock - 1], QebTestMemoryLoader::valueAt(1, kScrubBlock - 1));
    }
    target->setMute(false);
    // Stream mode 2 does not read the buffer.
    scrub.scrubbing = false;
    target->setStreamMode(2);
    EXPECT_FALSE(block(target));
    // The fill value is still there, so the refused read wrote no silence here either.
    EXPECT_EQ(out[0][0], 9.0f);
}

TEST_F(ScrubTest, EachChannelKeepsItsOwnScrubLevels)
{
    QEBAudioChannel* fast = channel();
    QEBAudioChannel* slow = channel();
    scrub.speed = 1.0;
    ASSERT_TRUE(block(fast));
    // The second block gets past the ramp-in, leaving this channel at full level.
    ASSERT_TRUE(block(fast));
    // Another channel creeping along ramps its level far down...
    scrub.speed = 0.2;
    ASSERT_TRUE(block(slow));
    ASSERT_TRUE(block(slow));
    // The last sample sits at 3000 + 0.2 * 511 = 3102.2. Full scrub level would be half the source
    // value there, so staying under a tenth means the level has dropped to less than a fifth of
    // that.
    EXPECT_LT(std::fabs(out[0][kScrubBlock - 1]),
              std::fabs(ring(0, kScrubFrom + 0.2 * (kScrubBlock - 1))) * 0.1f);
    // ...and the fast one still plays at its full level from its first sample.
    scrub.speed = 1.0;
    ASSERT_TRUE(block(fast));
    // A level shared between channels would make this block start near the slow channel's low
    // level and climb.
    EXPECT_FLOAT_EQ(out[0][0], ring(0, kScrubFrom) * 0.5f);
    EXPECT_FLOAT_EQ(out[1][10], ring(1, kScrubFrom + 10) * 0.5f);
}
