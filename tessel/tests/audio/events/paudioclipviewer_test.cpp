#include "audio/events/paudioclip.h"
#include "audio/events/paudioclipviewer.h"
#include "audio/events/paudioimage.h"
#include "audio/images/audioimage.h"
#include "audiotesting.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "events/waveformtesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace clipviewer
{

using Veltraxon::Rect;
using WaveformTesting::WaveRecorder;

constexpr int32 kEntries = 64;

class ClipViewerTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
        // Mono floats, one sample of 0.5 in every image step.
        std::vector<float> samples(static_cast<std::size_t>(256 * kEntries), 0.0f);
        for (int32 k = 0; k < kEntries; ++k)
            samples[static_cast<std::size_t>(256 * k + 5)] = 0.5f;
        writeFile("wave.qraw",
                  AudioTesting::rawFile(1, 32, 2, 48000.0f, 256 * kEntries,
                                        std::string(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float))));
        clip = new PAudioClip(path("wave.qraw"));
    }
    void TearDown() override
    {
        if (viewer) viewer->releaseRef();
        if (FMessenger* messenger = FMessenger::instance(); messenger && clip->getImage())
            messenger->cancelMessages(clip->getImage(), nullptr);
        clip->releaseRef();
        PImageWorkerThread::shutDown();
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }

    // The top of each drawn column (rows of 20: zero at 10, A = 10).
    std::vector<int32> tops()
    {
        WaveRecorder port;
        viewer->drawWaveform(port, Rect(0, 0, 31, 20), 0);
        std::vector<int32> out;
        for (const auto& line : port.lines)
            out.push_back(line.y1);
        return out;
    }

    FMessenger* ownMessenger = nullptr;
    PAudioClip* clip = nullptr;
    PAudioClipViewer* viewer = nullptr;
};

TEST_F(ClipViewerTest, AnImageThatIsNotBuiltDrawsNothingAndIsNotStarted)
{
    // No image at all: nothing, and none is made.
    viewer = new PAudioClipViewer(Rect(0, 0, 32, 20), nullptr, clip);
    EXPECT_EQ(viewer->getLength(), 256 * kEntries);
    EXPECT_TRUE(tops().empty());
    EXPECT_EQ(clip->getImage(), nullptr);

    // An image that has not been computed: nothing, and no job is asked for.
    PAudioImage* image = clip->getImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(tops().empty());
    EXPECT_FALSE(image->isBusy());
    EXPECT_EQ(viewer->getPeakCount(), 0);

    // Built: the next drawing has the peaks (two entries a pixel), made once.
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    clip->update(image, 1); // what the image's change notice does
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(tops(), std::vector<int32>(32, 5));
    EXPECT_EQ(viewer->getPeakCount(), 42); // the width and 10 more
}

// A copy shows the same range of the same clip, with a reference of its own,
// takes its peaks from the image afresh and still hears the clip after its
// original has gone.
TEST_F(ClipViewerTest, ACopyShowsTheSameRangeAndFollowsTheClipOnItsOwn)
{
    PAudioImage* image = clip->getImage(true);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    viewer = new PAudioClipViewer(Rect(0, 0, 32, 20), nullptr, clip);
    viewer->setStart(256);
    viewer->setLength(256 * (kEntries - 8));
    const std::vector<int32> shown = tops();
    ASSERT_FALSE(shown.empty());
    const int32 refsBefore = clip->getRefCount();

    auto* copy = static_cast<PAudioClipViewer*>(viewer->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "PAudioClipViewer");
    EXPECT_EQ(copy->getClip(), clip);
    EXPECT_EQ(copy->getStart(), 256);
    EXPECT_EQ(copy->getLength(), 256 * (kEntries - 8));
    EXPECT_EQ(copy->getPeakCount(), 0);
    EXPECT_EQ(clip->getRefCount(), refsBefore + 1);

    viewer->releaseRef();
    viewer = copy;
    EXPECT_EQ(clip->getRefCount(), refsBefore);
    EXPECT_EQ(tops(), shown);
    ASSERT_GT(copy->getPeakCount(), 0);
    clip->setFlags(PAudioClip::kClipImageRange);
    clip->changed(1);
    FDependencies::instance()->flushDeferred();
    clip->clearFlags(PAudioClip::kClipImageRange);
    EXPECT_EQ(copy->getPeakCount(), 0) << "the copy heard the clip";

    viewer->releaseRef();
    viewer = nullptr;
    EXPECT_EQ(clip->getRefCount(), refsBefore - 1);
}

TEST_F(ClipViewerTest, PeaksAreKeptUntilTheRangeTheSizeOrTheClipsImageChange)
{
    PAudioImage* image = clip->getImage(true);
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());
    viewer = new PAudioClipViewer(Rect(0, 0, 32, 20), nullptr, clip);
    ASSERT_EQ(tops(), std::vector<int32>(32, 5));

    // The image's entries change behind the viewer's back; then each way of
    // hearing of it (or not).
    auto louder = [&](float level)
    {
        for (uint32 i = 0; i < image->getData()->getEntryCount(); ++i)
            image->getData()->setEntry(i, level, 0.0f);
    };
    struct Case
    {
        const char* what;
        std::function<void()> tell;
        bool redrawn;
    };
    const Case cases[] = {
        {"no notice: the kept peaks", [] {}, false},
        {"another change of the clip", [&] { clip->changed(1); }, false},
        {"image range updated",
         [&]
         {
             clip->setFlags(PAudioClip::kClipImageRange);
             clip->changed(1);
         },
         true},
        {"image ready", [&] { clip->update(image, 1); }, true},
        {"start moved", [&] { viewer->setStart(256); }, true},
        {"length changed", [&] { viewer->setLength(256 * (kEntries - 8)); }, true},
        {"resized", [&] { viewer->setFrameRect(Rect(0, 0, 32, 20 + 1), false); }, true},
    };
    float level = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<int32> before = tops();
        level += 0.0625f;
        louder(level);
        c.tell();
        FDependencies::instance()->flushDeferred(); // clip notices are deferred
        clip->clearFlags(PAudioClip::kClipImageRange | PAudioClip::kClipImageReady |
                         PAudioClip::kClipAudioChanged);
        const std::vector<int32> after = tops();
        ASSERT_FALSE(after.empty());
        if (c.redrawn)
            EXPECT_EQ(after[0], static_cast<int32>(10.0f - 10.0f * level));
        else
            EXPECT_EQ(after, before);
    }
    // Setting the same start again keeps the peaks.
    ASSERT_GT(viewer->getPeakCount(), 0);
    viewer->setStart(viewer->getStart());
    EXPECT_GT(viewer->getPeakCount(), 0);

    // Without a clip there is nothing to draw, and no length is left over.
    viewer->setClip(nullptr);
    EXPECT_TRUE(tops().empty());
    EXPECT_EQ(viewer->getLength(), 0);
    // A clip given later is shown whole.
    viewer->setClip(clip);
    EXPECT_EQ(viewer->getLength(), clip->getFrameCount());
}

} // namespace clipviewer
