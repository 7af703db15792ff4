// The time-code input a device reads from one of its inputs: which frames
// become positions (the follower), and the whole road on the null device,
// from the samples of an inactive input port to the receiver's thread, and
// the stop of deliveries at a detach.

#include "platform/audiodriver/ltctimecodeinput.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/tests/audiodriver/ltcencoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Platform::Audio
{
namespace
{

using TestLtc::Code;
using TestLtc::Label;

LtcFrame codeFrame(const Label& label, std::int64_t sample, int fps = 25, bool reverse = false,
                   double samplesPerFrame = 1920.0)
{
    LtcFrame frame;
    frame.hours = label.hours;
    frame.minutes = label.minutes;
    frame.seconds = label.seconds;
    frame.frames = label.frames;
    frame.framesPerSecond = fps;
    frame.reverse = reverse;
    frame.sample = sample;
    frame.samplesPerFrame = samplesPerFrame;
    return frame;
}

TEST(LtcFollower, AFrameCountsWhenItFollowsTheOneBeforeIt)
{
    LtcFollower follower;
    LtcFollower::Position position;
    // 48 kHz, 25 fps: a frame every 1920 samples.
    EXPECT_FALSE(follower.follow(codeFrame({0, 0, 1, 0}, 10000), 1000, 48000, position));
    ASSERT_TRUE(follower.follow(codeFrame({0, 0, 1, 1}, 11920), 2000, 48000, position));
    // The code's time at the end of 00:00:01:01 is 1 s and 2 frames.
    EXPECT_EQ(position.position, 48000 + 2 * 1920);
    EXPECT_TRUE(position.running);
    EXPECT_EQ(position.sampleTime, 11920);
    EXPECT_EQ(position.systemTime, 2000);
    EXPECT_EQ(position.advance, 0);
    ASSERT_TRUE(follower.follow(codeFrame({0, 0, 1, 2}, 13840), 3000, 48000, position));
    EXPECT_EQ(position.advance, 1920);
    EXPECT_EQ(position.position, 48000 + 3 * 1920);

    // A jump: the first frame of the new run gives nothing, the next goes on from it.
    EXPECT_FALSE(follower.follow(codeFrame({1, 0, 0, 0}, 15760), 4000, 48000, position));
    ASSERT_TRUE(follower.follow(codeFrame({1, 0, 0, 1}, 17680), 5000, 48000, position));
    EXPECT_EQ(position.position, 3600LL * 48000 + 2 * 1920);
    EXPECT_EQ(position.advance, 17680 - 13840);

    // The next label, but long after (a cut): no position.
    EXPECT_FALSE(follower.follow(codeFrame({1, 0, 0, 2}, 17680 + 5 * 1920), 6000, 48000, position));
    // Another rate or direction starts a new run.
    EXPECT_FALSE(follower.follow(codeFrame({1, 0, 0, 3}, 17680 + 6 * 1920, 24), 7000, 48000, position));
    EXPECT_FALSE(follower.follow(codeFrame({1, 0, 0, 2}, 17680 + 7 * 1920, 24, true), 8000, 48000, position));
    ASSERT_TRUE(follower.follow(codeFrame({1, 0, 0, 1}, 17680 + 8 * 1920, 24, true), 9000, 48000, position));
    // Read backwards the position is the frame's start, and the code does not run.
    EXPECT_EQ(position.position, 3600LL * 48000 + 2000);
    EXPECT_FALSE(position.running);
}

TEST(LtcFollower, OnlyACodeNearItsSpeedRuns)
{
    struct Case
    {
        double samplesPerFrame;
        bool running;
    };
    for (const Case& test : {Case{1920.0, true}, Case{1800.0, true}, Case{2100.0, true}, Case{1500.0, false},
                             Case{960.0, false}, Case{3000.0, false}})
    {
        SCOPED_TRACE(test.samplesPerFrame);
        LtcFollower follower;
        LtcFollower::Position position;
        const auto spacing = static_cast<std::int64_t>(test.samplesPerFrame);
        follower.follow(codeFrame({0, 0, 0, 5}, 0, 25, false, test.samplesPerFrame), 0, 48000, position);
        ASSERT_TRUE(follower.follow(codeFrame({0, 0, 0, 6}, spacing, 25, false, test.samplesPerFrame), 0,
                                    48000, position));
        EXPECT_EQ(position.running, test.running);
    }
}

TEST(LtcFollower, MidnightAndTheDropFrameMinuteAreSteps)
{
    LtcFollower follower;
    LtcFollower::Position position;
    follower.follow(codeFrame({23, 59, 59, 24}, 0), 0, 48000, position);
    EXPECT_TRUE(follower.follow(codeFrame({0, 0, 0, 0}, 1920), 0, 48000, position));

    LtcFrame before = codeFrame({0, 0, 59, 29}, 0, 30, false, 1601.6);
    before.dropFrame = true;
    LtcFrame after = codeFrame({0, 1, 0, 2}, 1602, 30, false, 1601.6);
    after.dropFrame = true;
    follower.follow(before, 0, 48000, position);
    EXPECT_TRUE(follower.follow(after, 0, 48000, position));
}

// Fills one input port with a code from sample 0 on, silence after it.
class EdriverCodeHooks : public NullDeviceHooks
{
public:
    EdriverCodeHooks(std::int32_t port, std::vector<float> samples) : port(port), samples(std::move(samples))
    {
    }
    void fillInput(std::int32_t index, float* buffer, std::int32_t frames, std::int64_t position) override
    {
        if (index != port) return;
        for (std::int32_t i = 0; i < frames; ++i)
        {
            const auto at = static_cast<std::size_t>(position + i);
            buffer[i] = at < samples.size() ? samples[at] : 0.0f;
        }
    }

private:
    std::int32_t port;
    std::vector<float> samples;
};

class EdriverPositions : public TimeCodeReceiver
{
public:
    void timeCodeReceived(std::int64_t position, bool running, std::int64_t systemTime,
                          std::int64_t sampleTime, std::int32_t advance) override
    {
        std::lock_guard<std::mutex> guard(lock);
        received.push_back({position, running, systemTime, sampleTime, advance});
        arrived.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(30), [&] { return received.size() >= count; });
    }
    std::vector<LtcFollower::Position> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

private:
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<LtcFollower::Position> received;
};

class EdriverBlocks : public BlockCallback
{
public:
    void processBlock(std::int64_t, std::int64_t) override {}
};

TEST(LtcTimeCodeInput, ADeviceReadsTheCodeOfItsTimeCodePortAndStopsAtADetach)
{
    NullDeviceSettings settings;
    settings.sampleRate = 48000.0;
    settings.blockSize = 256;
    settings.inputs = 2;
    // Paced, so that host times follow the samples.
    NullDevice device(settings);
    EXPECT_EQ(device.getTimeCodeInput(), nullptr);
    device.setTimeCodePort(2); // out of range: none
    EXPECT_EQ(device.getTimeCodeInput(), nullptr);
    device.setTimeCodePort(1);
    ASSERT_NE(device.getTimeCodeInput(), nullptr);
    // The port is read though nothing made it active.
    EXPECT_FALSE(device.isPortActive(Direction::kInput, 1));
    ASSERT_TRUE(device.update());

    Code code;
    code.sampleRate = 48000.0;
    code.framesPerSecond = 25;
    code.level = 0.2f;
    code.noise = 0.01;
    const Label start{10, 0, 0, 0};
    EdriverCodeHooks hooks(1, TestLtc::encode(code, start, 100));
    device.setHooks(&hooks);
    EdriverPositions receiver;
    device.getTimeCodeInput()->attach(&receiver);
    EdriverBlocks blocks;
    ASSERT_TRUE(device.start(&blocks));
    ASSERT_TRUE(receiver.waitFor(20));
    device.getTimeCodeInput()->attach(nullptr);
    const std::size_t atDetach = receiver.taken().size();
    device.stop();
    device.setHooks(nullptr);

    const std::vector<LtcFollower::Position> positions = receiver.taken();
    EXPECT_EQ(positions.size(), atDetach);
    const std::int64_t startSamples = 10LL * 3600 * 48000;
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        SCOPED_TRACE(i);
        const LtcFollower::Position& p = positions[i];
        EXPECT_TRUE(p.running);
        // The code started with the device's first sample.
        EXPECT_NEAR(static_cast<double>(p.position - p.sampleTime), static_cast<double>(startSamples), 2.0);
        EXPECT_EQ(p.position % 1920, 0);
        if (i == 0) continue;
        EXPECT_EQ(p.advance, p.sampleTime - positions[i - 1].sampleTime);
        EXPECT_NEAR(p.advance, 1920, 2);
        EXPECT_GT(p.systemTime, positions[i - 1].systemTime);
    }
}

TEST(LtcTimeCodeInput, NoiseOnTheTimeCodePortGivesNoPosition)
{
    NullDeviceSettings settings;
    settings.blockSize = 512;
    settings.inputs = 1;
    settings.paced = false;
    NullDevice device(settings);
    device.setTimeCodePort(0);
    ASSERT_TRUE(device.update());
    std::vector<float> noise(48000 * 3);
    std::uint32_t seed = 5;
    for (float& sample : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f * 0.5f;
    }
    EdriverCodeHooks hooks(0, noise);
    device.setHooks(&hooks);
    EdriverPositions receiver;
    device.getTimeCodeInput()->attach(&receiver);
    EdriverBlocks blocks;
    ASSERT_TRUE(device.start(&blocks));
    // Past the noise, and on: silence.
    ASSERT_TRUE(device.waitForBlocks(48000 * 4 / 512, 30000));
    device.getTimeCodeInput()->attach(nullptr);
    device.stop();
    device.setHooks(nullptr);
    EXPECT_TRUE(receiver.taken().empty());
}

} // namespace
} // namespace Platform::Audio
