// The stream and output renderers between the GUI thread and the side that
// fills from them: seeks, loop switches and position reads while another
// thread fills;
// and the previewer's worker filling through a renderer while previews are
// started, moved, replaced and stopped over and over.

#include "audio/events/paudiosegment.h"
#include "audio/events/paudiosegmentplaylist.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/paudiopreviewer.h"
#include "audio/preview/qebrenderer.h"
#include "base/containers/cmarray.h"
#include "base/object/cmref.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Takes every frame at once and counts them.
class CountingSink final : public AudioStreamPlayer
{
public:
    explicit CountingSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        // A request without the write bit gets null; a write request marks the sink open and hands
        // out the sink itself as the access stream.
        if (!(mode & AudioCoding::kWrite)) return nullptr;
        open.store(true);
        return this;
    }
    int32 write(int32 frames, const void*) override
    {
        // After a stop, a worker still pushing frames gets kNoAccess and the counters stand still.
        if (stopped.load()) return AudioCoding::kNoAccess;
        // Both counters advance by the same amount in one call, so the sink behaves like a device
        // without a buffer: what is written counts as played at once.
        written.fetch_add(frames);
        played.fetch_add(frames);
        return frames;
    }
};

AudioStreamPlayer* makeCountingSink(int32 channels)
{
    return new CountingSink(channels);
}

} // namespace

TEST(StreamRendererThreads, TheGuiSeeksAndSwitchesTheLoopWhileAnotherThreadFills)
{
    // The checks below rely on the right channel being -2 times the left in each frame, for
    // example 0.25 with -0.5. Doubling a float is exact, so a pair taken from two different frames
    // fails a plain comparison.
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(5000, 2));
    AStreamRenderer renderer(stream.get(), 100, 4000, nullptr, false);
    renderer.setFlag(QEBRenderer::kLoop, true);
    std::atomic<bool> done{false};
    std::atomic<int64> badSamples{0};

    std::thread filler(
        [&]
        {
            std::vector<float> left(64), right(64);
            float* buffers[2] = {left.data(), right.data()};
            // Fills ask for adjoining ranges, 0 to 64, then 64 to 128, and take no notice of the
            // seeks made by the other thread.
            int64 at = 0;
            while (!done.load())
            {
                if (!renderer.fill(at, at + 64, 2, buffers)) badSamples.fetch_add(1);
                // Every sample is a frame of the stream or silence: never
                // a torn or stale refill.
                for (int32 f = 0; f < 64; ++f)
                    if (left[f] != 0.0f && -left[f] * 2.0f != right[f]) badSamples.fetch_add(1);
                at += 64;
            }
        });
    for (int32 i = 0; i < 1000; ++i)
    {
        // Targets stay within 100 to 4099, inside the 5000 frames of the ramp: turn 108 seeks to
        // 4096, turn 109 wraps round to 133.
        renderer.seek(100 + (i * 37) % 4000);
        renderer.setFlag(QEBRenderer::kLoop, i % 3 != 0);
        const int64 position = renderer.getPosition();
        // The filler runs at its own pace, so just the bounds of the position can be checked.
        // These are EXPECTs because leaving the test early would destroy a thread that is still
        // joinable, which terminates the program.
        EXPECT_GE(position, 0);
        EXPECT_LE(position, renderer.getLength());
    }
    // The flag has to be set before the join, or the filler would never leave its loop. The count
    // is final once the thread has ended.
    done.store(true);
    filler.join();
    EXPECT_EQ(badSamples.load(), 0);
}

TEST(StreamRendererThreads, TheGuiSeeksAnOutputRendererWhileAnotherThreadFills)
{
    // Two segments of one stereo stream with a gap between them.
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(5000, 2));
    CmArray given{0, 4};
    CmRef<PAudioSegment> first(new PAudioSegment);
    CmRef<PAudioSegment> second(new PAudioSegment);
    for (PAudioSegment* segment : {first.get(), second.get()})
    {
        segment->setStream(stream.get());
        given.add(segment);
    }
    const double rate = 44100.0;
    // In frames, the first segment covers 0 to 2000 and the second 2500 to 4500, which leaves 500
    // frames of silence between them. The offset of 1000 gives the second segment other material
    // than the first.
    first->setStart(0.0);
    first->setLength(2000.0 / rate);
    second->setStart(2500.0 / rate);
    second->setLength(2000.0 / rate);
    second->setOffset(1000.0 / rate);
    CmRef<PAudioSegmentPlaylist> playlist(new PAudioSegmentPlaylist(given, 0));
    QEBOutputRenderer renderer(playlist.get(), 100, 4000, nullptr);
    renderer.setFlag(QEBRenderer::kLoop, true);
    std::atomic<bool> done{false};
    std::atomic<int64> badSamples{0};

    std::thread filler(
        [&]
        {
            std::vector<float> left(64), right(64);
            float* buffers[2] = {left.data(), right.data()};
            int64 at = 0;
            while (!done.load())
            {
                if (!renderer.fill(at, at + 64, 2, buffers)) badSamples.fetch_add(1);
                // Frames with a zero left sample are skipped, which lets the silence of the gap
                // through.
                for (int32 f = 0; f < 64; ++f)
                    if (left[f] != 0.0f && -left[f] * 2.0f != right[f]) badSamples.fetch_add(1);
                at += 64;
            }
        });
    for (int32 i = 0; i < 1000; ++i)
    {
        renderer.seek(100 + (i * 37) % 4000);
        renderer.setFlag(QEBRenderer::kLoop, i % 3 != 0);
        const int64 position = renderer.getPosition();
        EXPECT_GE(position, 0);
        EXPECT_LE(position, renderer.getLength());
    }
    done.store(true);
    filler.join();
    EXPECT_EQ(badSamples.load(), 0);
}

TEST(StreamRendererThreads, PreviewsStartMoveAndStopWhileTheWorkerFills)
{
    // The former factory is kept and put back at the end, so later tests don't get counting sinks.
    const AudioStreamPlayer::Factory before = AudioStreamPlayer::setFactory(&makeCountingSink);
    CmRef<AudioTesting::MemoryStream> stream(StreamTesting::floatRamp(20000, 2));
    auto* previewer = new PAudioPreviewer;
    for (int32 i = 0; i < 1000; ++i)
    {
        // A new preview replaces the one before while its worker still fills.
        ASSERT_TRUE(previewer->play(stream.get(), i % 500, 20000, -1));
        previewer->setPosition((i * 131) % 20000);
        // Odd turns stop the preview; even turns leave it running, so the next play has to replace
        // a live one.
        if (i % 2) previewer->stop();
        (void)previewer->getSamplesPlayed();
    }
    // The last turn, 999, is odd and has already stopped the preview, so this also covers stopping
    // twice.
    previewer->stop();
    EXPECT_EQ(previewer->getState() & PAudioPreviewer::kPlaying, 0);
    previewer->releaseRef();
    AudioStreamPlayer::setFactory(before);
}
