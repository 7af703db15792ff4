// The host's audio previewer: what it writes into the preview player (the
// asked stretch, scaled by its volume), its state and played count, the
// notices its clients hear, and stopping a preview that still runs.

#include "audio/preview/paudiopreviewer.h"

#include "audio/preview/audiostreamplayer.h"
#include "base/notify/fdependencies.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Keeps what it is given and plays it at once; with `slow` it takes its
// time over every block, so a preview is still running when stopped.
class PreviewerSink final : public AudioStreamPlayer
{
public:
    explicit PreviewerSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32 frames, const void* buffer) override
    {
        if (stopped.load()) return AudioCoding::kNoAccess;
        const auto* samples = static_cast<const float*>(buffer);
        received.insert(received.end(), samples, samples + static_cast<size_t>(frames) * channels);
        written.fetch_add(frames);
        played.fetch_add(frames);
        if (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return frames;
    }

    std::vector<float> received;
    static inline std::atomic<bool> slow{false};
    static inline std::atomic<PreviewerSink*> last{nullptr};
};

AudioStreamPlayer* makePreviewerSink(int32 channels)
{
    auto* sink = new PreviewerSink(channels);
    sink->retain(); // the test reads it after the previewer let it go
    PreviewerSink* before = PreviewerSink::last.exchange(sink);
    if (before) before->releaseRef();
    return sink;
}

// Frames that no reader can open.
class UnreadableStream final : public AudioTesting::MemoryStream
{
public:
    using MemoryStream::MemoryStream;
    AudioAccessStream* createAccessStream(int32) override { return nullptr; }
    AudioAccessStream* openAccessStream(int32) override { return nullptr; }
};

class PreviewerListener : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        if (code == 1) heard.push_back(sender);
    }
    std::vector<CmObject*> heard;
};

class AudioPreviewer : public testing::Test
{
protected:
    AudioStreamPlayer::Factory previousFactory = nullptr;
    void SetUp() override
    {
        // The program's own factory comes back after the test.
        previousFactory = AudioStreamPlayer::setFactory(&makePreviewerSink);
        PreviewerSink::slow.store(false);
        previewer = new PAudioPreviewer;
        previewer->addDependent(&listener);
    }
    void TearDown() override
    {
        previewer->stop();
        previewer->removeDependent(&listener);
        previewer->releaseRef();
        AudioStreamPlayer::setFactory(previousFactory);
        if (PreviewerSink* sink = PreviewerSink::last.exchange(nullptr)) sink->releaseRef();
    }
    bool waitForEnd()
    {
        for (int32 i = 0; i < 1000 && (previewer->getState() & PAudioPreviewer::kPlaying); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return (previewer->getState() & PAudioPreviewer::kPlaying) == 0;
    }

    PAudioPreviewer* previewer = nullptr;
    PreviewerListener listener;
};

} // namespace

TEST_F(AudioPreviewer, PlaysTheAskedStretchAtItsVolumeAndTellsItsClients)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    previewer->getVolumeValue()->setFloatValue(0.5f, false);
    const struct
    {
        int64 from;
        int64 to;
        int64 length;
        int64 expected;
    } cases[] = {{100, 300, 150, 150}, {100, 300, -1, 200}, {990, 1000, 50, 10}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(previewer->play(source, c.from, c.to, c.length));
        ASSERT_TRUE(waitForEnd());
        previewer->stop(); // joins the worker: what it wrote is there
        PreviewerSink* sink = PreviewerSink::last.load();
        ASSERT_NE(sink, nullptr);
        ASSERT_EQ(sink->received.size(), static_cast<size_t>(c.expected)) << c.from << " " << c.length;
        for (int64 i = 0; i < c.expected; ++i)
            ASSERT_FLOAT_EQ(sink->received[static_cast<size_t>(i)],
                            0.5f * StreamTesting::rampValue(c.from + i))
                << i;
        EXPECT_EQ(previewer->getSamplesPlayed(), c.expected);
    }
    // The end of a preview reaches the clients on the GUI thread.
    listener.heard.clear();
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_FALSE(listener.heard.empty());

    // A new client is told at once.
    listener.heard.clear();
    PreviewerListener other;
    previewer->setClient(&other);
    EXPECT_EQ(previewer->getClient(), &other);
    EXPECT_EQ(listener.heard.size(), 1u);
    previewer->setClient(nullptr);

    EXPECT_FALSE(previewer->play(source, 10, 10, -1)) << "nothing to play";
    EXPECT_FALSE(previewer->play(nullptr, 0, 10, -1));
    source->releaseRef();
}

TEST_F(AudioPreviewer, StoppingEndsAPreviewThatStillRuns)
{
    PreviewerSink::slow.store(true);
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000000);
    ASSERT_TRUE(previewer->play(source, 0, 1000000, -1));
    for (int32 i = 0; i < 200 && previewer->getSamplesPlayed() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    previewer->stop();
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    const int64 played = previewer->getSamplesPlayed();
    EXPECT_GT(played, 0);
    EXPECT_LT(played, 1000000);
    // A new preview replaces the stopped one.
    PreviewerSink::slow.store(false);
    ASSERT_TRUE(previewer->play(source, 0, 100, -1));
    ASSERT_TRUE(waitForEnd());
    previewer->stop();
    EXPECT_EQ(previewer->getSamplesPlayed(), 100);
    source->releaseRef();
}

// A preview that cannot run says so at once, and nothing plays.
TEST_F(AudioPreviewer, APreviewWithoutAPlayerOrAReadableStreamAnswersFalse)
{
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000);
    AudioStreamPlayer::setFactory(nullptr);
    EXPECT_FALSE(previewer->play(source, 0, 1000, -1)) << "no preview channel";
    EXPECT_FALSE(previewer->scrub(source, 0));
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    EXPECT_FALSE(previewer->setPosition(10)) << "nothing plays";

    AudioStreamPlayer::setFactory(&makePreviewerSink);
    auto* unreadable = new UnreadableStream(AudioTesting::MemoryStream::Coding{}, 100);
    EXPECT_FALSE(previewer->play(unreadable, 0, 100, -1));
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    unreadable->releaseRef();
    source->releaseRef();
}

// A moved preview goes on from the new frame; a scrub plays one grain at a
// time, only after the position moved.
TEST_F(AudioPreviewer, MovedPreviewsGoOnFromTheNewFrameAndScrubsPlayAGrainPerMove)
{
    auto waitPlayed = [&](int64 atLeast)
    {
        for (int32 i = 0; i < 1000 && previewer->getSamplesPlayed() < atLeast; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return previewer->getSamplesPlayed();
    };
    AudioTesting::MemoryStream* source = StreamTesting::floatRamp(1000000);
    {
        PreviewerSink::slow.store(true);
        ASSERT_TRUE(previewer->play(source, 0, 1000000, -1));
        const int64 before = waitPlayed(1);
        ASSERT_TRUE(previewer->setPosition(600000));
        waitPlayed(before + 3 * 4096);
        previewer->stop();
        const std::vector<float>& got = PreviewerSink::last.load()->received;
        ASSERT_GT(got.size(), 1u);
        EXPECT_EQ(got.front(), StreamTesting::rampValue(0));
        const auto jump = std::find(got.begin(), got.end(), StreamTesting::rampValue(600000));
        ASSERT_NE(jump, got.end()) << "the preview went on from the new frame";
        EXPECT_EQ(*(jump - 1), StreamTesting::rampValue(jump - got.begin() - 1)) << "straight up to the move";
    }
    {
        PreviewerSink::slow.store(false);
        const int64 grain = PAudioPreviewer::kScrubGrain;
        ASSERT_TRUE(previewer->scrub(source, 100));
        EXPECT_EQ(waitPlayed(grain), grain);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(previewer->getSamplesPlayed(), grain) << "silent while the position stays";
        EXPECT_NE(previewer->getState() & PAudioPreviewer::kPlaying, 0) << "a scrub runs until stopped";
        ASSERT_TRUE(previewer->setPosition(5000));
        EXPECT_EQ(waitPlayed(2 * grain), 2 * grain);
        previewer->stop();
        const std::vector<float>& got = PreviewerSink::last.load()->received;
        ASSERT_EQ(got.size(), static_cast<size_t>(2 * grain));
        EXPECT_EQ(got[0], StreamTesting::rampValue(100));
        EXPECT_EQ(got[static_cast<size_t>(grain)], StreamTesting::rampValue(5000));
    }
    source->releaseRef();
}
